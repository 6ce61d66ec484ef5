/*
 * Exercises a station's contact directory: finding contacts, checking passwords, logging in and
 * out, registering running programs and locating the directory folder through the profile. The
 * tests start from a fixture station whose objects are already open, and some add further
 * DirectoryInterface objects on the same profile. CheckPassword takes the MD5 hex text of a
 * password, while Login takes a contact and no password, so the two are separate steps. Login
 * answers 0 on success, 8 without the login right, 2 on a closed directory and 1024 for a null
 * contact.
 */
#include "tests/support/FixtureStation.h"
#include "tests/support/ReferenceMd5.h"

#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/utility/cApplication.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Members are built in declaration order, so station must stay ahead of o, which it opens, and o
// ahead of d, which refers into it. Destruction runs in reverse, so the objects go before their
// station.
class DirectoryTest : public ::testing::Test {
protected:
    FixtureStation station;
    FixtureStation::Objects o = station.open();
    DirectoryInterface& d = *o.directory;
};

TEST_F(DirectoryTest, LoginWithRightAndWrongDigests) {
    const auto demo = d.FindContact(station.loginName());
    ASSERT_TRUE(demo);
    EXPECT_TRUE(demo->CheckPassword(ReferenceMd5Hex(station.password())));
    const struct {
        const char* name;
        std::string digest;
    } wrong[] = {
        {"other password", ReferenceMd5Hex("fixture-passwore")},
        {"empty password", ReferenceMd5Hex("")},
        {"empty text", ""},
        {"upper-case digest",
         [&] {
             // Same hex value, different text: the comparison is exact, so callers must supply
             // lower-case digits.
             std::string s = ReferenceMd5Hex(station.password());
             for (auto& c : s)
                 c = static_cast<char>(toupper(c));
             return s;
         }()},
        {"the digest with a blank", ReferenceMd5Hex(station.password()) + " "},
    };
    for (const auto& w : wrong) {
        EXPECT_FALSE(demo->CheckPassword(w.digest)) << w.name;
    }
    EXPECT_EQ(d.Login(demo, 4, "Tavona v3 Voice Hub"), 0);
    EXPECT_EQ(d.CurrentContact()->LoginName(), "demo");
    // Compared by Guid, so CurrentContact need not return the very object that was passed to
    // Login.
    EXPECT_EQ(d.CurrentContact()->Guid(), demo->Guid());
    EXPECT_NE(d.CurrentContact()->VCard().find("FN:Demo Presenter"), std::string::npos);
    d.Logout();
    EXPECT_FALSE(d.CurrentContact());
}

TEST_F(DirectoryTest, ContactsAreFoundWithoutRegardToCase) {
    EXPECT_TRUE(d.FindContact("DEMO"));
    EXPECT_FALSE(d.FindContact("nobody"));
    EXPECT_FALSE(d.FindContact(""));
}

TEST_F(DirectoryTest, LoginNeedsTheLoginRight) {
    ContactRights rights;
    auto guest = d.AddContact("guest", "", rights);
    ASSERT_TRUE(guest);
    guest->SetPassword(ReferenceMd5Hex("pw"), 1000);
    EXPECT_TRUE(guest->CheckPassword(ReferenceMd5Hex("pw")));
    // The password just matched, yet Login answers 8. Only the missing right stands in the way, as
    // the same call gives 0 once LoginAllowed is set and saved.
    EXPECT_EQ(d.Login(guest, 4, "x"), 8);
    EXPECT_FALSE(d.CurrentContact());
    guest->Rights()->LoginAllowed = true;
    guest->SaveRights();
    EXPECT_EQ(d.Login(guest, 4, "x"), 0);
    EXPECT_FALSE(d.AddContact("Guest", "", rights)) << "login names are unique without regard to case";
}

TEST_F(DirectoryTest, ContactsWithoutAPasswordNeverMatch) {
    ContactRights rights;
    rights.LoginAllowed = true;
    auto fresh = d.AddContact("fresh", "", rights);
    // SetPassword was never called for this contact. Having no password differs from having an
    // empty one, so even the digest of "" must fail.
    EXPECT_FALSE(fresh->CheckPassword(ReferenceMd5Hex("")));
    EXPECT_FALSE(fresh->CheckPassword(""));
}

TEST_F(DirectoryTest, TheDirectoryFileHoldsNeitherPasswordNorDigest) {
    const std::string digest = ReferenceMd5Hex(station.password());
    int32_t result = -1;
    d.CloseDirectory(result);
    EXPECT_EQ(result, 0);
    std::ifstream in(station.station().directoryFolder + "/" + DirectoryInterface::kFileName,
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without this check a file that could not be read would give an empty string, and both
    // searches below would pass.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(digest), std::string::npos);
    EXPECT_EQ(bytes.find(station.password()), std::string::npos);
}

TEST_F(DirectoryTest, LoginIsRefusedForUnknownContactsAndAClosedDirectory) {
    // Fetched while the directory is open, so that the later refusal comes from Login and not from
    // a failed lookup.
    auto demo = d.FindContact("demo");
    EXPECT_EQ(d.Login(nullptr, 4, "x"), 1024);
    DirectoryInterface other;
    other.Profile = station.profile();
    // Starts as true, so the assertion holds only if the call really clears it.
    bool failed = true;
    other.OpenDefaultDirectory(false, failed);
    ASSERT_FALSE(failed);
    ContactRights rights;
    rights.LoginAllowed = true;
    auto visitor = other.AddContact("visitor", "", rights);
    // Each directory object logs in its own contacts; a closed one logs in nobody.
    int32_t result = 0;
    d.CloseDirectory(result);
    EXPECT_EQ(d.Login(demo, 4, "x"), 2);
    EXPECT_EQ(other.Login(visitor, 4, "x"), 0);
}

TEST_F(DirectoryTest, ProgramsRegisterAndUnregister) {
    cApplication app;
    app.Title = "TavonaHub3";
    int32_t result = -1;
    d.Applications().Register(4, &app, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d.Applications().count(4), 1);
    d.Applications().Unregister(4, &app, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d.Applications().count(4), 0);
}

TEST_F(DirectoryTest, DefaultDirectoryComesFromTheProfile) {
    EXPECT_EQ(d.DirectoryLocation(), station.station().directoryFolder);
    DirectoryInterface unknown;
    unknown.Profile = "No Such Profile";
    bool failed = false;
    unknown.OpenDefaultDirectory(true, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(unknown.DirectoryLocation(), "");

    TempFolder elsewhere;
    DirectoryInterface moved;
    moved.Profile = station.profile();
    bool ok = false;
    // The last argument reports success here, whereas OpenDefaultDirectory reports failure. The
    // folder opened this way becomes the profile's default, which is how the object named again
    // finds it from the profile name alone.
    moved.OpenDirectory(elsewhere.path() + "/new", "", true, true, ok);
    ASSERT_TRUE(ok);
    DirectoryInterface again;
    again.Profile = station.profile();
    again.OpenDefaultDirectory(false, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(again.DirectoryLocation(), elsewhere.path() + "/new");
    EXPECT_FALSE(again.FindContact("demo")) << "a new, empty directory";
}

} // namespace
