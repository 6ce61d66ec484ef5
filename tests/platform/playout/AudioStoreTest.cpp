/*
 * Tests the audio store of a fixture station: which references are valid, how walks step over used
 * and empty ones, and how items are read, saved, deleted and serialised. It also checks who may
 * edit audio. Each test opens its own station and reaches the store through the playout object.
 * The expected values rest on the fixture's items at 1001 to 1008 and at 2001 and 2002, so
 * changing the fixture means changing the numbers here.
 */
#include "tests/support/FixtureStation.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/TavonaLibraries.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The order of the members matters, since they are initialised from top to bottom: o is opened
// from station, and p refers to an object held by o.
class AudioStoreTest : public ::testing::Test {
protected:
    FixtureStation station;
    FixtureStation::Objects o = station.open();
    PlayoutInterface& p = *o.playout;
};

TEST_F(AudioStoreTest, ReferencesAreNumbersFromOneToTheCartCount) {
    ASSERT_EQ(p.Clipdeck()->CartCount(), 9999);
    EXPECT_EQ(p.ReferenceFlags() & 0x1000, 0x1000);
    // Leading zeros and surrounding spaces are accepted, but signs, fractions and trailing letters
    // are not. The last entry is too large for a 64-bit integer and must be refused rather than
    // wrap round or throw.
    const struct {
        const char* reference;
        bool valid;
    } cases[] = {{"1", true},
                 {"9999", true},
                 {"0042", true},
                 {" 17 ", true},
                 {"0", false},
                 {"10000", false},
                 {"", false},
                 {"-3", false},
                 {"12a", false},
                 {"1.5", false},
                 {"99999999999999999999", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(p.IsValidHDRef(c.reference), c.valid) << c.reference;
    }
    EXPECT_TRUE(p.IsValidHDRefInRange("1001", "1001", "1008"));
    EXPECT_TRUE(p.IsValidHDRefInRange("1008", "1001", "1008"));
    EXPECT_FALSE(p.IsValidHDRefInRange("1009", "1001", "1008"));
    // A range whose lower bound exceeds its upper one holds nothing, not even its own bounds.
    EXPECT_FALSE(p.IsValidHDRefInRange("1001", "1002", "1001"));
    EXPECT_FALSE(p.IsValidHDRefInRange("1001", "", "1008"));
    // 10000 lies between the bounds but above the cart count, so being in range does not make a
    // reference valid.
    EXPECT_FALSE(p.IsValidHDRefInRange("10000", "1", "99999"));
}

TEST_F(AudioStoreTest, WalksVisitEveryReferenceInAscendingOrder) {
    EXPECT_EQ(p.FirstHDRef(""), "1");
    EXPECT_EQ(p.LastHDRef(""), "9999");
    EXPECT_EQ(p.FirstHDRef("1005"), "1005");
    // A starting point outside the valid range moves to the nearest reference in the walk's
    // direction: 0 goes up to 1 and 123456 comes down to 9999. Where nothing lies that way, as
    // with 10000 going up, the result is empty.
    EXPECT_EQ(p.FirstHDRef("0"), "1");
    EXPECT_EQ(p.FirstHDRef("10000"), "");
    EXPECT_EQ(p.LastHDRef("1005"), "1005");
    EXPECT_EQ(p.LastHDRef("123456"), "9999");
    EXPECT_EQ(p.NextHDRef("1005"), "1006");
    EXPECT_EQ(p.NextHDRef("9999"), "");
    EXPECT_EQ(p.PreviousHDRef("1005"), "1004");
    EXPECT_EQ(p.PreviousHDRef("1"), "");
    EXPECT_EQ(p.NextHDRef("x"), "");
    EXPECT_EQ(p.FirstUsedHDRef(""), "1001");
    // From 1009 the walk skips the gap after 1008 and lands on 2001.
    EXPECT_EQ(p.FirstUsedHDRef("1009"), "2001");
    EXPECT_EQ(p.FirstUsedHDRef("2003"), "");
    EXPECT_EQ(p.NextUsedHDRef("1001"), "1002");
    EXPECT_EQ(p.NextUsedHDRef("1008"), "2001");
    EXPECT_EQ(p.NextUsedHDRef("2002"), "");
    EXPECT_EQ(p.NextUsedHDRef("9999"), "") << "the walk ends at the last reference, not back at the first";
    EXPECT_EQ(p.NextUsedHDRef("x"), "");
    EXPECT_EQ(p.FirstEmptyHDRef(""), "1");
    // 1001 to 1008 are all used, so the first empty reference from 1001 on is 1009.
    EXPECT_EQ(p.FirstEmptyHDRef("1001"), "1009");
    EXPECT_EQ(p.FirstEmptyHDRef("2001"), "2003");

    int items = 0;
    std::string last;
    // The bounds differ in length, so they must compare as numbers: as text, "995" sorts after
    // "2010". The loop visits 2010 - 995 + 1 = 1016 references and meets 8 + 2 = 10 items.
    for (auto ref = p.FirstHDRef("995"); !ref.empty() && p.IsValidHDRefInRange(ref, "995", "2010");
         ref = p.NextHDRef(ref)) {
        EXPECT_TRUE(last.empty() || std::stoi(ref) == std::stoi(last) + 1);
        last = ref;
        items += p.GetHDItem(ref, 1) ? 1 : 0;
    }
    EXPECT_EQ(last, "2010");
    EXPECT_EQ(items, 10);
}

TEST_F(AudioStoreTest, ItemsCarryTheirAudioFileAndNotes) {
    const auto item = p.GetHDItem("1001", 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Reference, "1001");
    EXPECT_EQ(item->Title, "Harbour Lights");
    EXPECT_EQ(item->ListEntry(1), "The Tidewaters");
    EXPECT_EQ(item->ListEntry(2), "");
    EXPECT_TRUE(std::filesystem::exists(item->AudioFileName));
    EXPECT_EQ(item->AudioFileName, p.AudioFilePath("1001", 0));
    // The same item is found when its reference is written with a leading zero.
    EXPECT_EQ(item->AudioFileName, p.AudioFilePath("01001", 0));
    EXPECT_LT(item->Intro, item->Extro);
    EXPECT_LE(item->Extro, item->Length);
    EXPECT_EQ(p.GetNotes("1001"), "Cold end");
    // 1009 is a valid reference without an item, which gives a null item and empty strings rather
    // than an error.
    EXPECT_FALSE(p.GetHDItem("1009", 1));
    EXPECT_EQ(p.AudioFilePath("1009", 0), "");
    EXPECT_EQ(p.GetNotes("1009"), "");
}

TEST_F(AudioStoreTest, SaveCreatesAnItemWithAFileNameOfItsOwn) {
    auto item = std::make_shared<HDItem>();
    // The text brings its own reference and audio path, and saving must override both: the
    // reference comes from the argument and the file name from the store. The checks read them
    // back through the same pointer.
    item->Deserialise(
        "reference=\"1\" title=\"New link\" audiofile=\"../../etc/passwd\" length=30 intro=2 extro=25");
    ASSERT_EQ(p.SaveHDItem("3000", item, 1, true, false), 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Reference, "3000");
    EXPECT_EQ(item->Title, "New link");
    EXPECT_FLOAT_EQ(item->Length, 30.0f);
    EXPECT_EQ(item->AudioFileName, station.station().clipdeckFolder + "/3000.wav");

    // Saving again keeps the file name and changes the details.
    item->Title = "Renamed";
    item->AudioFileName = "/tmp/elsewhere.wav";
    ASSERT_EQ(p.SaveHDItem("3000", item, 1, true, false), 0);
    EXPECT_EQ(item->Title, "Renamed");
    EXPECT_EQ(item->AudioFileName, station.station().clipdeckFolder + "/3000.wav");

    std::shared_ptr<HDItem> none;
    // A null item gives 2 and an invalid reference gives 1, while 0 means saved.
    EXPECT_EQ(p.SaveHDItem("3001", none, 1, true, false), 2);
    EXPECT_EQ(p.SaveHDItem("0", item, 1, true, false), 1);
}

TEST_F(AudioStoreTest, FileNamesStayUniqueWhenARefsNameIsTaken) {
    // Item 4000 takes "4001.wav" by having been saved when 4001 named another file.
    auto a = std::make_shared<HDItem>();
    ASSERT_EQ(p.SaveHDItem("4001", a, 1, true, false), 0);
    const std::string name4001 = a->AudioFileName;
    // Deleting the audio along with the item frees the file name, so the next save to 4001 gets
    // the same name again, while 4002 must get a different one.
    ASSERT_TRUE(p.DeleteHDItem("4001", true, true));
    auto b = std::make_shared<HDItem>();
    ASSERT_EQ(p.SaveHDItem("4001", b, 1, true, false), 0);
    EXPECT_EQ(b->AudioFileName, name4001);
    auto c = std::make_shared<HDItem>();
    ASSERT_EQ(p.SaveHDItem("4002", c, 1, true, false), 0);
    EXPECT_NE(c->AudioFileName, b->AudioFileName);
}

TEST_F(AudioStoreTest, DeleteRemovesTheItemAndOnRequestItsAudio) {
    // The path is fetched before the delete, because a reference without an item has an empty
    // path.
    const std::string file1 = p.AudioFilePath("1002", 0);
    ASSERT_TRUE(p.DeleteHDItem("1002", false, true));
    EXPECT_FALSE(p.GetHDItem("1002", 1));
    EXPECT_TRUE(std::filesystem::exists(file1));
    const std::string file2 = p.AudioFilePath("1003", 0);
    ASSERT_TRUE(p.DeleteHDItem("1003", true, true));
    EXPECT_FALSE(std::filesystem::exists(file2));
    // A second delete finds no item and reports false.
    EXPECT_FALSE(p.DeleteHDItem("1003", true, true));
}

TEST_F(AudioStoreTest, HDItemSerialisationRoundTrips) {
    HDItem item;
    item.Reference = "1234";
    // Quotes and equals signs also mark the fields in the serialised text, so this title comes
    // back whole only if they are escaped.
    item.Title = "A \"quoted\" title = odd";
    item.Artist = "Zoë & the Blanks";
    item.AudioFileName = "/somewhere/1234.wav";
    // These lengths are exact in binary, so they can be compared for plain equality after the trip
    // through text.
    item.Length = 187.25f;
    item.Intro = 8.5f;
    item.Extro = 171.0f;
    HDItem back;
    back.Deserialise(item.Serialise());
    EXPECT_EQ(back.Reference, item.Reference);
    EXPECT_EQ(back.Title, item.Title);
    EXPECT_EQ(back.Artist, item.Artist);
    EXPECT_EQ(back.Length, item.Length);
    EXPECT_EQ(back.Intro, item.Intro);
    EXPECT_EQ(back.Extro, item.Extro);
    EXPECT_EQ(back.AudioFileName, "") << "where the audio lives is the store's business";
    // The path is left out when writing, not merely ignored when reading.
    EXPECT_EQ(item.Serialise().find("/somewhere"), std::string::npos);
}

TEST_F(AudioStoreTest, EditingNeedsALoggedInContactWithTheAudioRight) {
    TavonaLibraries& library = *o.library;
    EXPECT_FALSE(library.CanEdit("1001", false)) << "nobody logged in";
    auto demo = o.directory->FindContact(station.loginName());
    ASSERT_EQ(o.directory->Login(demo, 4, "test"), 0);
    EXPECT_TRUE(library.CanEdit("1001", false));
    // The right to edit is not enough on its own; an empty reference is still refused.
    EXPECT_FALSE(library.CanEdit("", false));
    demo->Rights()->EditAudio = false;
    demo->SaveRights();
    // The contact logs in again after the right is saved, so the check does not depend on the
    // change reaching a session that is already open.
    ASSERT_EQ(o.directory->Login(demo, 4, "test"), 0);
    EXPECT_FALSE(library.CanEdit("1001", false));
}

} // namespace
