/*
 * Tests the profile chooser, and in the last test the management list too, against profiles
 * written to the registry first. Layout tests call BuildTiles and inspect the tiles directly;
 * tests of choosing register a WhenShown script before GetProfileName, because the script has to
 * close the dialog for that call to return its result. Tiles are numbered from 1, while the rows
 * of the management list count from 0. Registry changes made after a build show up at the next
 * BuildTiles.
 */
#include "tests/widgets/dialogs/DialogsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/raster/RasterImage.h"
#include "platform/utility/cGeneralUtility.h"
#include "tests/support/Patience.h"
#include "tests/support/RealWindow.h"
#include "widgets/dialogs/ProfileIcons.h"
#include "widgets/dialogs/ProfileRegistry.h"
#include "widgets/dialogs/frmProfileManagement.h"
#include "widgets/dialogs/frmProfiles.h"

#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

namespace {

using namespace krWidgets3;

class ProfileChooserTest : public DialogsTest {
protected:
    // Writes P1 to P<count> without descriptions. The tests rely on tile n holding Pn, also beyond
    // nine: with 12 profiles tile 2 is expected to be P2, not P10.
    static void AddProfiles(int count) {
        for (int i = 1; i <= count; ++i) {
            AddProfile(std::string("P").append(std::to_string(i))); // not "P" + ...: a GCC 12 false -Wrestrict
        }
    }
};

TEST_F(ProfileChooserTest, SevenProfilesMakeTwoRowsAndTheArrowsFollowTheTable) {
    AddProfiles(7);
    // Gives the existing P6 a description, so the count below stays 7.
    AddProfile("P6", "Sixth");
    frmProfiles form;
    form.BuildTiles();
    ASSERT_EQ(form.TileCount(), 7);
    const int w = form.Tile(1)->width();
    const int h = form.Tile(1)->height();
    // A row holds five tiles with 4 pixels before each and 8 after the last: 5 * 4 + 8 = 28. Two
    // rows add 2 * 4 + 8 = 16 to the height in the same way.
    EXPECT_EQ(form.picProfiles->size(), QSize(5 * w + 28, 2 * h + 16));
    EXPECT_EQ(form.Tile(1)->pos(), QPoint(4, 4));
    EXPECT_EQ(form.Tile(5)->pos(), QPoint(4 + 4 * (w + 4), 4));
    EXPECT_EQ(form.Tile(6)->pos(), QPoint(4, 8 + h));
    EXPECT_EQ(form.Tile(7)->pos(), QPoint(8 + w, 8 + h));
    EXPECT_EQ(form.width(), 2 * form.picProfiles->x() + form.picProfiles->width());
    EXPECT_EQ(form.TilePanel(6)->Caption(), "Sixth");
    // Without a description the caption falls back to the name followed by "Profile".
    EXPECT_EQ(form.TilePanel(7)->Caption(), "P7 Profile");
    EXPECT_EQ(form.Tile(7)->toolTip(), "Profile Name: P7");
    EXPECT_EQ(form.TilePanel(3)->Style(), p3sOption);

    // Up and Down move by five and stay put where no tile exists: 2 goes to 7, but 3 would need an
    // eighth tile. Left and Right stop at the ends of the row, so 5 does not go on to 6. Left and
    // Right are reported as consumed even when nothing moves, Up and Down not even when the
    // selection does move.
    const struct {
        int from;
        Qt::Key key;
        int to;
        bool consumed;
    } cases[] = {
        {2, Qt::Key_Down, 7, false}, {3, Qt::Key_Down, 3, false}, {7, Qt::Key_Right, 7, true},
        {6, Qt::Key_Left, 6, true},  {6, Qt::Key_Up, 1, false},   {1, Qt::Key_Up, 1, false},
        {4, Qt::Key_Right, 5, true}, {5, Qt::Key_Right, 5, true}, {2, Qt::Key_Left, 1, true},
    };
    for (const auto& c : cases) {
        // Sets the starting tile afresh, so no case depends on where the previous one ended.
        form.TilePanel(c.from)->LetValue(1);
        ASSERT_EQ(form.SelectedIndex(), c.from);
        EXPECT_EQ(form.ArrowKey(c.key), c.consumed) << c.from << " " << c.key;
        EXPECT_EQ(form.SelectedIndex(), c.to) << c.from << " " << c.key;
        EXPECT_EQ(form.SelectedName(), "P" + std::to_string(c.to));
        for (int i = 1; i <= 7; ++i) {
            EXPECT_EQ(form.TilePanel(i)->Value(), i == c.to ? 1 : 0) << "one tile selected";
        }
    }

    // The keys reach the selection through the focused tile area as well.
    form.TilePanel(2)->LetValue(1);
    QTest::keyClick(form.picProfiles, Qt::Key_Down);
    EXPECT_EQ(form.SelectedIndex(), 7);

    // A later build with fewer profiles unloads the tiles beyond them.
    RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin\\Profiles\\P7");
    RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin\\Profiles\\P6");
    // The five tiles left fill one row, so the area's height drops to h + 4 + 8.
    form.BuildTiles();
    EXPECT_EQ(form.TileCount(), 5);
    EXPECT_EQ(form.picProfiles->height(), h + 12);
}

// The chooser is not shown when there is no choice: a shown chooser fails the test and is closed.
void FailIfShown(frmProfiles& form) {
    // The timer needs a running event loop, so it fires only if the chooser waits for the user;
    // closing it then lets GetProfileName return instead of hanging the test. With the form as
    // context, the timer is dropped if the form is destroyed first.
    QTimer::singleShot(300, &form, [&form] {
        if (form.isVisible()) {
            ADD_FAILURE() << "the chooser was shown";
            form.close();
        }
    });
}

// With no profile at all, Profile1 is created with a standard description and returned; with a
// single one, that one is returned. In both cases the default name passed in matches nothing and
// is ignored.
TEST_F(ProfileChooserTest, OneProfileOrNoneIsChosenWithoutShowing) {
    {
        frmProfiles form;
        FailIfShown(form);
        EXPECT_EQ(form.GetProfileName("Other"), "Profile1");
        EXPECT_EQ(Read("SOFTWARE\\Korrin\\Profiles\\Profile1", "ProfileDescription"), "Standard Profile");
    }
    // Removes the profile the first call created, so that Studio2 is the only one.
    RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin\\Profiles\\Profile1");
    AddProfile("Studio2");
    frmProfiles form;
    FailIfShown(form);
    EXPECT_EQ(form.GetProfileName("Profile1"), "Studio2");
}

TEST_F(ProfileChooserTest, TheDefaultPicksItsTileOnlyInItsOwnCase) {
    AddProfiles(3);
    // "p3" differs from P3 in case alone and still falls back to tile 1, as an empty or unknown
    // name does.
    const struct {
        const char* defaultName;
        int index;
    } cases[] = {{"P3", 3}, {"p3", 1}, {"", 1}, {"Nobody", 1}};
    for (const auto& c : cases) {
        frmProfiles form;
        WhenShown("frmProfiles", [](QWidget* window) { static_cast<frmProfiles*>(window)->cmdOK->click(); });
        EXPECT_EQ(form.GetProfileName(c.defaultName), std::string("P").append(std::to_string(c.index)))
            << c.defaultName;
        EXPECT_EQ(form.SelectedIndex(), c.index);
    }
}

TEST_F(ProfileChooserTest, DoubleClickChoosesCancelAndTheCloseBoxChooseNothing) {
    AddProfiles(3);
    {
        frmProfiles form;
        WhenShown("frmProfiles", [](QWidget* window) {
            // A double click is a click, then the second press.
            QTest::mouseClick(static_cast<frmProfiles*>(window)->Tile(2), Qt::LeftButton);
            QTest::mouseDClick(static_cast<frmProfiles*>(window)->Tile(2), Qt::LeftButton);
        });
        // The default was P1, so P2 can only come from the double click.
        EXPECT_EQ(form.GetProfileName("P1"), "P2");
    }
    const std::vector<std::function<void(frmProfiles*)>> ways = {
        [](frmProfiles* f) { f->cmdCancel->click(); },
        [](frmProfiles* f) { QTest::keyClick(f->picProfiles, Qt::Key_Escape); },
        [](frmProfiles* f) { f->close(); },
    };
    for (const auto& way : ways) {
        frmProfiles form;
        WhenShown("frmProfiles", [way](QWidget* window) { way(static_cast<frmProfiles*>(window)); });
        // P2 exists and would be the answer to OK, so the empty result shows that the dialog was
        // cancelled.
        EXPECT_EQ(form.GetProfileName("P2"), "");
    }
}

// Enter presses the focused button: Cancel reached by Tab chooses nothing, OK the selected tile; from the
// tile area Enter is OK's.
TEST_F(ProfileChooserTest, EnterPressesTheFocusedButton) {
    AddProfiles(3);
    const struct {
        const char* focused;
        std::string chosen;
    } cases[] = {{"cmdCancel", ""}, {"cmdOK", "P2"}, {"picProfiles", "P2"}};
    for (const auto& c : cases) {
        frmProfiles form;
        WhenShown("frmProfiles", [&c](QWidget* window) {
            ASSERT_TRUE(TabTo(window, window->findChild<QWidget*>(c.focused))) << c.focused;
            PressKeys(window, {Qt::Key_Return});
        });
        EXPECT_EQ(form.GetProfileName("P2"), c.chosen) << c.focused;
    }
}

// With a tile focused, by Tab or by a click, Enter chooses the selected tile and Esc chooses nothing, as
// from anywhere else in the dialog.
TEST_F(ProfileChooserTest, EnterAndEscCloseTheChooserFromAFocusedTile) {
    AddProfiles(3);
    // The click lands on tile 3 and selects it, away from the default P2. Tab goes to tile 2,
    // which the default has already selected, so Enter gives P3 in one case and P2 in the other.
    for (const bool byClick : {false, true}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(byClick ? "clicked" : "tabbed to") +
                         (key == Qt::Key_Return ? ", Enter" : ", Esc"));
            frmProfiles form;
            WhenShown("frmProfiles", [byClick, key](QWidget* window) {
                auto* chooser = static_cast<frmProfiles*>(window);
                if (byClick) {
                    RealClick(chooser->Tile(3), QPoint(10, 10));
                } else {
                    EXPECT_TRUE(TabTo(window, chooser->Tile(2)));
                }
                EXPECT_TRUE(chooser->Tile(byClick ? 3 : 2)->hasFocus());
                PressKeys(window, {key});
                // Closes a chooser that ignored the key, so the test fails here rather than
                // waiting in GetProfileName.
                if (window->isVisible()) {
                    ADD_FAILURE() << "the key left the chooser open";
                    chooser->cmdCancel->click();
                }
            });
            const std::string chosen = key == Qt::Key_Escape ? "" : byClick ? "P3" : "P2";
            EXPECT_EQ(form.GetProfileName("P2"), chosen);
        }
    }
}

// An arrow key the window passes on to the focused tile moves the selection once, also where the tile leaves
// the key to the tile area and the window.
TEST_F(ProfileChooserTest, AnArrowOnAFocusedTileMovesOneRow) {
    // Twelve tiles make three rows, so a key handled twice would show: Down from 2 would end on 12
    // instead of 7.
    AddProfiles(12);
    frmProfiles form;
    WhenShown("frmProfiles", [](QWidget* window) {
        auto* chooser = static_cast<frmProfiles*>(window);
        RealClick(chooser->Tile(2), QPoint(10, 10));
        EXPECT_TRUE(chooser->Tile(2)->hasFocus());
        PressKeys(window, {Qt::Key_Down});
        EXPECT_EQ(chooser->SelectedIndex(), 7);
        PressKeys(window, {Qt::Key_Up});
        EXPECT_EQ(chooser->SelectedIndex(), 2);
        chooser->cmdOK->click();
    });
    EXPECT_EQ(form.GetProfileName("P1"), "P2");
}

// A description too long for a tile stays below its icon and inside its edges, selected or not: on the
// screen, the tile's icon rows (the icon's 32 below the panel's 6-pixel top and 2-pixel pressed shift) and its
// edge columns look as they do on a tile whose caption is one short line.
TEST_F(ProfileChooserTest, ALongDescriptionStaysBelowTheTilesIcon) {
    AddProfile("Long", "The late show: phone-ins, requests and the overnight news bulletins of the whole region");
    AddProfile("Short", "Studio 2");
    frmProfiles form;
    form.BuildTiles();
    form.show();
    // The comparison reads pixels from the screen, so the window has to be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    const int iconRows = 6 + 2 + 32;
    // Cuts out the icon rows at full width and the three outermost columns on either side. The
    // middle below the icon is left out, since the captions there differ by design.
    auto parts = [&form, iconRows](int index) {
        const QImage tile = ScreenPixels(form.Tile(index));
        const int w = tile.width();
        return std::vector<QImage>{tile.copy(0, 0, w, iconRows), tile.copy(0, 0, 3, tile.height()),
                                   tile.copy(w - 3, 0, 3, tile.height())};
    };
    // Selecting one tile deselects the other, so the pictures are taken in two rounds: long
    // selected with short plain, then the reverse. Each is compared with the other tile in the
    // same state.
    form.TilePanel(1)->LetValue(1);
    const auto longSelected = parts(1);
    const auto shortPlain = parts(2);
    form.TilePanel(2)->LetValue(1);
    EXPECT_EQ(longSelected, parts(2));
    EXPECT_EQ(parts(1), shortPlain);
    const std::string caption = form.TilePanel(1)->Caption();
    EXPECT_EQ(caption.substr(0, 8), "The late");
    EXPECT_EQ(caption.substr(caption.size() - 3), "...") << "what does not fit is cut off with a mark";
    EXPECT_EQ(form.TilePanel(2)->Caption(), "Studio 2");
}

TEST_F(ProfileChooserTest, AnAudioLocationGivesItsIconInTheChooserOnly) {
    AddProfile("P1");
    AddProfile("P2");
    // P1 gets a network path for its audio and P2 a database connection, so the two forms can be
    // compared on both kinds of location.
    Write("SOFTWARE\\App\\P1", "AudioLocation1", "\\\\nas\\audio");
    Write("SOFTWARE\\App\\P2\\FileLocations", "DatabaseConnect", "Server=db1");

    frmProfiles chooser;
    chooser.DataLocationRegKey = "SOFTWARE\\App";
    chooser.BuildTiles();
    const auto tilePicture = [&chooser](int index) { return chooser.TilePanel(index)->Picture()->Pixels(); };
    EXPECT_EQ(tilePicture(1), RasterImage::FromQImage(ProfileIcons::Picture("network", 32)));
    EXPECT_EQ(tilePicture(2), RasterImage::FromQImage(ProfileIcons::Picture("server", 32)));
    const int32_t main =
        GeneralUtility.TranslateColour(chooser.TilePanel(1)->GraphicsRenderer()->MainColour());
    // The translated colour carries red in its lowest byte, then green, then blue: 0xC08040
    // becomes red 0x40, green 0x80 and blue 0xC0.
    EXPECT_EQ(chooser.palette().color(QPalette::Window), QColor(main & 0xFF, (main >> 8) & 0xFF, main >> 16));

    frmProfileManagement manager;
    manager.DataLocationRegKey = "SOFTWARE\\App";
    manager.UpdateDisplay();
    const auto rowIcon = [&manager](int index) {
        return manager.lvwProfiles->topLevelItem(index)->icon(0).pixmap(16, 16).toImage();
    };
    const auto icon = [](const char* key) { return ProfileIcons::Icon(key, 16).pixmap(16, 16).toImage(); };
    // The list shows P1 as a local drive although the chooser gave it the network icon; the
    // database connection of P2 gives the server icon in both.
    EXPECT_EQ(rowIcon(0), icon("localdrive"));
    EXPECT_EQ(rowIcon(1), icon("server"));
}

} // namespace
