/*
 * Builds a dialog of profile tiles and hands back the name of the tile picked. GetProfileName
 * calls BuildTiles, which reads the names from ProfileRegistry, adds, reuses or removes tiles and
 * preselects one; the dialog then runs if there is more than one name. Clicks and arrow keys both
 * end in tileClicked, which sets m_selectedIndex and m_selectedName together, and the answer is
 * whatever m_selectedName holds once the window is hidden. Places are stored as seen left to right
 * and mirrored in placeParts, so a new place takes effect when placeParts runs after it.
 */
#include "widgets/dialogs/frmProfiles.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/raster/RasterImage.h"
#include "platform/raster/TextEngine.h"
#include "platform/utility/cGeneralUtility.h"
#include "widgets/dialogs/DialogText.h"
#include "widgets/dialogs/Mirrored.h"
#include "widgets/dialogs/ProfileIcons.h"
#include "widgets/dialogs/ProfileRegistry.h"
#include "widgets/panel/uPanel3.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

using namespace krWidgets3;

namespace {

constexpr int kTileWidth = px(1455);
constexpr int kTileHeight = px(1395);
constexpr int kGap = px(60);
constexpr int kPerRow = 5;
constexpr int kIconSize = 32;
constexpr double kTilePoints = 9.75;
// Smaller, the bold caption would be hard to read: a description still too long ends in "...".
constexpr double kSmallestTilePoints = 7.5;
// From 9.75 this step gives four sizes: 9.75, 9, 8.25 and 7.5. All are exact in binary, so
// comparing with the smallest size suffers no rounding error.
constexpr double kPointStep = 0.75;

TextFont tileFont(double points) {
    TextFont font;
    font.Name = "Arial";
    font.Size = points;
    font.Weight = 700;
    return font;
}

// Keeps empty parts: n separators give n + 1 parts, and an empty text gives one empty part. "a  b"
// split at the blank gives "a", "" and "b"; wrapped() skips the empty word, so runs of blanks
// shrink to one.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The words of each paragraph (a line break of any kind ends one) set into lines no wider than the room; a
// word wider than the room stands alone.
std::vector<std::string> wrapped(TextEngine& engine, const TextFont& font, const std::string& text, int room) {
    std::string unified;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair counts as one break: its LF is skipped below, or the pair would add an
        // empty paragraph.
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        unified += (text[i] == '\r' || text[i] == '\n') ? '\n' : text[i];
        i += crlf ? 1 : 0;
    }
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitAt(unified, '\n')) {
        std::string line;
        for (const std::string& word : splitAt(paragraph, ' ')) {
            if (word.empty()) {
                continue;
            }
            const std::string longer = line.empty() ? word : line + " " + word;
            // The test for an empty line lets a first word through at any width; without it an
            // empty line would be pushed in front of a word that is too wide.
            if (!line.empty() && engine.Measure(font, longer).Width > room) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        // Runs for an empty paragraph too, so blank lines survive and the result holds at least
        // one line.
        lines.push_back(line);
    }
    return lines;
}

// The break goes in once text holds something, so empty lines at the start vanish while later ones
// stay.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\r\n") + line;
    }
    return text;
}

struct TileCaption {
    double points;
    std::string text;
};

// A tile's description in lines that fit between its icon and its bottom edge, in the tile's font or the
// largest smaller size in which they fit; at the smallest size the lines that do not fit are dropped and the
// last one shown ends in "...". The panel wraps no line given so.
TileCaption fittedCaption(TextEngine& engine, const std::string& description) {
    // The room is what the panel's own offsets leave: the picture's top, the icon, the pressed
    // shift and the bottom margin come off the height. A change of the panel's constants carries
    // through to here.
    const int width = kTileWidth - uPanel3::kWrapMargin;
    const int height = kTileHeight - uPanel3::kCaptionBottom - uPanel3::kPictureTop - uPanel3::kPressedShift -
                       kIconSize - 1;
    for (double points = kTilePoints;; points -= kPointStep) {
        const TextFont font = tileFont(points);
        std::vector<std::string> lines = wrapped(engine, font, description, width);
        int used = 0;
        bool fits = true;
        for (const std::string& line : lines) {
            const TextSize size = engine.Measure(font, line);
            used += size.Height;
            // wrapped() leaves a word wider than the room on its own line, so the width is checked
            // again here; such a word asks for a smaller font even when the height would do.
            fits = fits && size.Width <= width;
        }
        if (fits && used <= height) {
            return {points, joined(lines)};
        }
        if (points - kPointStep >= kSmallestTilePoints) {
            continue;
        }
        // Both lower bounds of 1 matter: one prevents a division by zero, the other keeps a line
        // to carry the dots. With a height of 40 and lines of 12, 40 / 12 keeps 3 lines; of 5
        // lines the third then ends in "...".
        const int lineHeight = std::max(engine.Measure(font, "Ag").Height, 1);
        const size_t kept = static_cast<size_t>(std::max(height / lineHeight, 1));
        const bool dropped = lines.size() > kept;
        lines.resize(std::min(lines.size(), kept));
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string& line = lines[i];
            // A line stays whole if it fits and is not the last one shown before dropped text.
            // That last line gets the dots even when it fits, to tell that more follows.
            if (!(dropped && i + 1 == lines.size()) && engine.Measure(font, line).Width <= width) {
                continue;
            }
            while (!line.empty() && engine.Measure(font, line + "...").Width > width) {
                line.pop_back();
            }
            // Blanks go before the dots are added, so they stand right behind a word; the line
            // just gets narrower, so it still fits.
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            line += "...";
        }
        return {points, joined(lines)};
    }
}

} // namespace

frmProfiles::frmProfiles(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmProfiles");
    setWindowTitle("Choose Profile:");
    resize(px(5955), px(2205));

    picProfiles = new QFrame(this);
    picProfiles->setObjectName("picProfiles");
    picProfiles->setFrameShape(QFrame::Box);
    picProfiles->setAutoFillBackground(true);
    QPalette white = picProfiles->palette();
    white.setColor(QPalette::Window, Qt::white);
    picProfiles->setPalette(white);
    picProfiles->setGeometry(px(90), px(90), px(5835), px(1575));
    picProfiles->setFocusPolicy(Qt::StrongFocus);
    picProfiles->installEventFilter(this);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    // Both button places are kept for left to right; placeParts turns them into the actual
    // geometry.
    m_okPlace = QRect(px(3360), px(1740), px(1215), px(375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    m_cancelPlace = QRect(px(4620), px(1740), px(1215), px(375));
    cmdOK->installEventFilter(this);
    cmdCancel->installEventFilter(this);
    setTabOrder(picProfiles, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, &frmProfiles::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProfiles::reject);

    // One tile exists from here on: its renderer supplies the window colour below, and BuildTiles
    // never removes the last tile.
    loadTile(1);
    placeParts();
    // The colour carries red in its lowest byte and blue in the third: 0xD8E9EC gives red 0xEC,
    // green 0xE9 and blue 0xD8.
    const int32_t rgb = GeneralUtility.TranslateColour(TilePanel(1)->GraphicsRenderer()->MainColour());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    setPalette(palette);
    setAutoFillBackground(true);
    picProfiles->setPalette(white);
    DataLocationRegKey = ProfileRegistry::kProfilesKey;
}

frmProfiles::~frmProfiles() = default;

ComPtr<_uPanel3> frmProfiles::TilePanel(int index) const {
    return Tile(index)->Object().query<_uPanel3>();
}

// Appends a tile, so index must be TileCount() + 1: the click handler keeps that number for good.
// This holds because tiles are added and removed at the end of m_tiles only.
void frmProfiles::loadTile(int index) {
    auto panel = MakeObject<uPanel3>();
    auto* host = new cControlHostWidget(
        ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDrawnControl*>(panel.get()))), picProfiles);
    host->InitProperties();
    panel->SetFont(cStdFont::New(tileFont(kTilePoints)));
    panel->LetStyle(p3sOption);
    panel->LetUseMaskColour(true);
    panel->LetMaskColour(ProfileIcons::kMaskColour);
    host->resize(kTileWidth, kTileHeight);
    host->installEventFilter(this);

    TileSlot slot;
    slot.host = host;
    slot.place = QPoint(kGap, kGap);
    slot.connections.push_back(panel->Events().Click.Connect([this, index] { tileClicked(index); }));
    slot.connections.push_back(panel->Events().DblClick.Connect([this] { ok(); }));
    m_tiles.push_back(std::move(slot));
}

void frmProfiles::BuildTiles() {
    // Tile 1 is the choice unless the loop finds m_selectedName among the names.
    m_selectedIndex = 1;
    const auto names = ProfileRegistry::NamesCreatingFirst();
    m_count = static_cast<int>(names.size());
    int x = kGap;
    int y = kGap;
    int column = 0;
    int rightmost = 0;
    for (int i = 1; i <= m_count; ++i) {
        const std::string& name = names[static_cast<size_t>(i - 1)];
        const std::string description = ProfileRegistry::DisplayedDescription(name);
        const std::string icon =
            ProfileRegistry::IconKey(ProfileRegistry::DataLocation(DataLocationRegKey, name, true));
        if (TileCount() < i) {
            loadTile(i);
        }
        auto panel = TilePanel(i);
        panel->LetStyle(p3sOption);
        Tile(i)->setVisible(true);
        Tile(i)->raise();
        // The first tile stays at the starting gap; each later one moves right until the row holds
        // five. Tile 6 raises column to 6, so it starts a new row at the left with column back at
        // 1.
        ++column;
        if (i > 1) {
            if (column <= kPerRow) {
                x += kTileWidth + kGap;
            } else {
                column = 1;
                x = kGap;
                y += kTileHeight + kGap;
            }
        }
        rightmost = std::max(rightmost, x);
        m_tiles[static_cast<size_t>(i - 1)].place = QPoint(x, y);
        m_tiles[static_cast<size_t>(i - 1)].name = name;
        if (name == m_selectedName) {
            m_selectedIndex = i;
        }
        const TileCaption caption = fittedCaption(Tile(i)->Text(), description);
        // A reused tile may still have a smaller font from an earlier description; a new font
        // object is made only when the size differs.
        if (panel->Font()->Size() != caption.points) {
            panel->SetFont(cStdFont::New(tileFont(caption.points)));
        }
        panel->LetCaption(caption.text);
        panel->SetPicture(
            cStdPicture::New(vbPicTypeBitmap, RasterImage::FromQImage(ProfileIcons::Picture(icon, 32))));
        Tile(i)->setToolTip("Profile Name: " + qtext(name));
    }
    // Fewer profiles than at the last call leave tiles over; they go from the end, which keeps the
    // numbers of the others valid.
    while (TileCount() > std::max(m_count, 1)) {
        delete m_tiles.back().host;
        m_tiles.pop_back();
    }
    m_selectedIndex = GeneralUtility.Limit(m_selectedIndex, 1, m_count);
    TilePanel(m_selectedIndex)->LetValue(1);
    // A tile that was selected before keeps its value, and setting it again raises no click.
    tileClicked(m_selectedIndex);

    // rightmost and y are the left and top edges of the outermost tiles, so a tile's width and
    // height are added to reach their far sides.
    picProfiles->resize(kTileWidth + rightmost + 2 * kGap, kTileHeight + y + 2 * kGap);
    const int clientWidth = 2 * picProfiles->x() + picProfiles->width();
    setFixedWidth(clientWidth);
    m_cancelPlace.moveTo(clientWidth - 10 - m_cancelPlace.width(),
                         picProfiles->y() + picProfiles->height() + 8);
    m_okPlace.moveTo(m_cancelPlace.x() - 4 - m_okPlace.width(), m_cancelPlace.y());
    // Needs the new sizes of the tile area and the window, since places are mirrored within them.
    // fitHeight comes after it because it reads where OK has landed.
    placeParts();
    fitHeight();
    if (picProfiles->isVisible() && picProfiles->isEnabled()) {
        picProfiles->setFocus();
    }
}

// Tiles are numbered from the reading start: right to left, tile 1 stands at the top right.
void frmProfiles::placeParts() {
    for (const TileSlot& tile : m_tiles) {
        tile.host->move(Mirrored(picProfiles, QRect(tile.place, tile.host->size())).topLeft());
    }
    cmdOK->setGeometry(Mirrored(this, m_okPlace));
    cmdCancel->setGeometry(Mirrored(this, m_cancelPlace));
}

void frmProfiles::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeParts();
    }
}

void frmProfiles::fitHeight() {
    setFixedHeight(cmdOK->y() + cmdOK->height() + 8);
}

void frmProfiles::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitHeight();
    // Puts the focus on the tile area, so that the arrow keys choose a tile at once.
    picProfiles->setFocus();
}

// index counts from 1 and must name an existing tile; at() throws otherwise.
void frmProfiles::tileClicked(int index) {
    m_selectedIndex = index;
    m_selectedName = m_tiles.at(static_cast<size_t>(index - 1)).name;
}

// An empty DefaultProfile keeps the name chosen last time. A name that no longer exists gives way
// to the first profile, since BuildTiles overwrites m_selectedName: asking for "X" when "A" is the
// sole profile returns "A" without a dialog.
std::string frmProfiles::GetProfileName(const std::string& DefaultProfile) {
    if (!DefaultProfile.empty()) {
        m_selectedName = DefaultProfile;
    }
    BuildTiles();
    if (m_count > 1) {
        // Hiding the dialog ends exec(). Its return value is not used; an empty m_selectedName
        // stands for cancel.
        exec();
    }
    return m_selectedName;
}

void frmProfiles::ok() {
    if (m_selectedIndex > 0) {
        hide();
    }
}

// Escape arrives here as well as Cancel, because QDialog calls reject() for that key.
void frmProfiles::reject() {
    m_selectedName.clear();
    hide();
}

// Replaces QDialog's own handling: the close is refused and the window just hidden, so the object
// can be shown again. The index of 0 lasts until the next BuildTiles.
void frmProfiles::closeEvent(QCloseEvent* event) {
    m_selectedIndex = 0;
    event->ignore();
    hide();
    m_selectedName.clear();
}

// With 7 tiles, Down goes from 2 to 7, but from 3 it would need tile 8 and does nothing. Right
// stops at 5, the end of a row, and Left stops at 6, the start of one. Left and Right are consumed
// even without a move; Up and Down return false and go on to the usual handling.
bool frmProfiles::ArrowKey(int key) {
    // Right to left the tiles run leftwards: Left goes to the next one.
    if (layoutDirection() == Qt::RightToLeft && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    }
    const int s = m_selectedIndex;
    const int n = m_count;
    int target = 0;
    bool consumed = false;
    switch (key) {
    case Qt::Key_Left:
        consumed = true;
        if (s % kPerRow != 1) {
            target = s - 1;
        }
        break;
    case Qt::Key_Right:
        consumed = true;
        if (s % kPerRow != 0) {
            target = s + 1;
        }
        break;
    case Qt::Key_Down:
        if (s + kPerRow <= n) {
            target = s + kPerRow;
        }
        break;
    case Qt::Key_Up:
        if (s > kPerRow) {
            target = s - kPerRow;
        }
        break;
    default:
        return false;
    }
    if (target != 0 && n > 0) {
        // Right on the last tile of an unfinished row asks for one too many: of 7 tiles, 8 is cut
        // back to 7. Setting the value raises the panel's click, which updates the selection.
        TilePanel(GeneralUtility.Limit(target, 1, n))->LetValue(1);
    }
    return consumed;
}

bool frmProfiles::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key the focused tile leaves goes on to the tile area: the window saw it at the tile already.
    const QWidget* focus = QApplication::focusWidget();
    const bool passedOn = focus && focus != widget && widget && widget->isAncestorOf(focus);
    if (event->type() == QEvent::KeyPress && widget && widget->window() == this && !passedOn) {
        if (ArrowKey(static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
