/*
 * Runs the user administration command as a child process on a temporary data folder and checks
 * its exit code, its output and the user directory it leaves behind. The fixture's makeProfile
 * prepares the folder from this process, users runs the command on it, and contact opens the
 * directory afresh to see the result. The environment and the registry store are shared by the
 * whole process, so a new folder has to come from freshDataFolder, which switches them along with
 * it.
 */
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/RegistryStore.h"
#include "server/protocol/modCrypt.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The command run as an operator runs it: the server's data folder named by TAVONA_DATA_DIR alone.
class UsersCommand : public ::testing::Test {
public:
    struct Result {
        int code = -1;
        std::string out;
        std::string err;
    };

    void SetUp() override { freshDataFolder(); }
    // Lets go of the directory and the store while the data folder still exists. The members are
    // destroyed later, registry last, and that puts the environment back as it was before the
    // fixture.
    void TearDown() override {
        m_directory.reset();
        RegistryStore::reset();
    }

    void freshDataFolder() {
        // Assigning to data removes the previous folder, so the directory opened from it goes
        // first.
        m_directory.reset();
        data = std::make_unique<TempFolder>();
        // The test reads the store the command uses: the one inside the data folder.
        ::setenv("TAVONA_REGISTRY_DIR", (data->path() + "/registry").c_str(), 1);
        RegistryStore::reset();
    }

    Result users(const QStringList& args, const QByteArray& input = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child would otherwise inherit the variable set by freshDataFolder and would not have
        // to find the store from the data folder.
        env.remove("TAVONA_REGISTRY_DIR");
        env.insert("TAVONA_DATA_DIR", QString::fromStdString(data->path()));
        process.setProcessEnvironment(env);
        process.start(TAVONA_USERS, args);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        // Ends the child's standard input, so with an empty input it meets the end at once instead
        // of waiting for a line.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        // A crash leaves no usable exit code and counts as -1, which no test here expects.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }

    // A profile as the setup wizard leaves it: settings saved and a user directory in the data folder.
    void makeProfile(const std::string& name, bool withDirectory = true) {
        TavonaSettings settings;
        settings.SettingsVersion = 3.0f;
        settings.DataLocation = data->file("Tavona");
        // A failed assertion ends only this helper, not the test that called it.
        ASSERT_TRUE(settings.SaveProfile(name));
        if (withDirectory) {
            // A local object, so it is gone before the command opens the same folder.
            DirectoryInterface directory;
            directory.Profile = name;
            bool ok = false;
            directory.OpenDirectory(data->file("Directory"), "", true, true, ok);
            ASSERT_TRUE(ok);
        }
    }

    // Opens the directory of the profile "Studio" anew at each call, so the answer shows what the
    // last command wrote. Gives null when the directory does not open or has no such user. It
    // replaces m_directory, so a contact from an earlier call comes from a directory object that
    // is gone.
    std::shared_ptr<DirectoryContact> contact(const std::string& name) {
        m_directory = std::make_unique<DirectoryInterface>();
        m_directory->Profile = "Studio";
        // Starts as true, so only an open that reports success counts as one.
        bool failed = true;
        m_directory->OpenDefaultDirectory(false, failed);
        return failed ? nullptr : m_directory->FindContact(name);
    }

    // Works on the directory opened by the latest call of contact, so c must come from that call
    // and not be null.
    int32_t login(const std::shared_ptr<DirectoryContact>& c) { return m_directory->Login(c, 0, ""); }

    // Looks without making a store or a directory where there is none.
    size_t userCount() {
        if (!std::filesystem::exists(data->path() + "/registry/machine.db")) {
            return 0;
        }
        // Called only to open m_directory; the contact it returns is not used.
        contact("");
        return m_directory->Contacts().size();
    }

    TempRegistry registry;
    std::unique_ptr<TempFolder> data;

private:
    std::unique_ptr<DirectoryInterface> m_directory;
};

// Without a terminal the password is the one line of standard input; the directory keeps only its hash.
TEST_F(UsersCommand, ManagesUsersWithPasswordsFromStandardInput) {
    makeProfile("Studio");
    Result r = users({"add", "presenter"}, "Secret 1\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Added presenter (login on, audio editing off)"), std::string::npos) << r.out;
    auto c = contact("presenter");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->CheckPassword(MD5Hex("Secret 1")));
    EXPECT_TRUE(c->Rights()->LoginAllowed);
    EXPECT_FALSE(c->Rights()->EditAudio);

    r = users({"rights", "presenter", "--edit-audio", "on"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "presenter: login on, audio editing on\n");
    r = users({"list"});
    EXPECT_EQ(r.out, "presenter\tlogin=on\tedit-audio=on\tpassword=set\n");

    // The name is given in another case than it was added with, here and for remove below, and
    // still has to find the same user.
    r = users({"rights", "Presenter", "--login", "off"});
    ASSERT_EQ(r.code, 0) << r.err;
    c = contact("presenter");
    EXPECT_FALSE(c->Rights()->LoginAllowed);
    EXPECT_EQ(login(c), 8) << "the directory refuses the login";

    // Neither character of the "\r\n" line end may become part of the password, or the check below
    // would fail.
    r = users({"password", "presenter"}, "Other 2\r\n");
    ASSERT_EQ(r.code, 0) << r.err;
    c = contact("presenter");
    EXPECT_TRUE(c->CheckPassword(MD5Hex("Other 2")));
    EXPECT_FALSE(c->CheckPassword(MD5Hex("Secret 1")));

    r = users({"remove", "PRESENTER"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(contact("presenter"));
    r = users({"list"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    // The directory is named once, with its profile and folder.
    EXPECT_EQ(r.err.rfind("There are no users yet in the user directory of profile ", 0), 0u) << r.err;
    // The first and the last place found are the same only when the words occur once.
    EXPECT_EQ(r.err.find("user directory"), r.err.rfind("user directory")) << r.err;
}

// Every mistake ends with its own code and a line that says what is wrong, and changes nothing.
TEST_F(UsersCommand, MistakesEndWithTheirOwnCodeAndChangeNothing) {
    struct Case {
        const char* name;
        // The functions reach the fixture through a UsersCommand reference from inside a derived
        // test class, so the helpers they call must be public.
        std::function<void(UsersCommand&)> arrange;
        QStringList args;
        QByteArray input;
        int code;
        const char* says;
    };
    const auto studio = [](UsersCommand& t) { t.makeProfile("Studio"); };
    const auto withUser = [](UsersCommand& t) {
        t.makeProfile("Studio");
        ASSERT_EQ(t.users({"add", "presenter"}, "Secret 1\n").code, 0);
    };
    // The codes group the mistakes: 2 for a wrongly written command, 3 for no single matching
    // profile, 4 for a missing directory, 5 for an unknown user, 6 for a name already taken and 7
    // for a missing or empty password.
    const std::vector<Case> cases = {
        {"no store yet", [](UsersCommand&) {}, {"list"}, {}, 3, "there is no Tavona profile"},
        {"no directory yet",
         [](UsersCommand& t) { t.makeProfile("Studio", false); },
         {"list"},
         {},
         4,
         "the profile Studio has no user directory yet"},
        {"several profiles",
         [](UsersCommand& t) {
             t.makeProfile("Studio");
             t.makeProfile("Backup");
         },
         {"list"},
         {},
         3,
         "several profiles (Studio, Backup); name one with --profile"},
        {"unknown profile", studio, {"--profile", "Nobody", "list"}, {}, 3, "there is no profile \"Nobody\""},
        {"remove unknown user", withUser, {"remove", "ghost"}, {}, 5, "there is no user ghost"},
        {"password of unknown user", withUser, {"password", "ghost"}, "x\n", 5, "there is no user ghost"},
        {"rights of unknown user",
         withUser,
         {"rights", "ghost", "--login", "on"},
         {},
         5,
         "there is no user ghost"},
        {"user there already", withUser, {"add", "Presenter"}, "x\n", 6, "exists already"},
        {"no password given", studio, {"add", "newcomer"}, {}, 7, "no password was given"},
        {"empty password", studio, {"add", "newcomer"}, "\n", 7, "no password was given"},
        {"password as an argument", studio, {"add", "newcomer", "secret"}, {}, 2, "takes one user name"},
        {"unknown command", studio, {"delete", "presenter"}, {}, 2, "unknown command delete"},
        {"no command", studio, {}, {}, 2, "no command given"},
        {"right not on or off",
         withUser,
         {"rights", "presenter", "--login", "yes"},
         {},
         2,
         "--login takes on or off"},
        {"right given to add",
         studio,
         {"add", "newcomer", "--edit-audio", "on"},
         "x\n",
         2,
         "belong to the rights command"},
        {"name with a blank at its end",
         studio,
         {"add", "newcomer "},
         "x\n",
         2,
         "begins or ends with a blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own store, so a profile or user made for one cannot change the
        // outcome of the next.
        freshDataFolder();
        c.arrange(*this);
        // Counted after arrange, so a user it added is in both counts: with withUser, 1 before and
        // 1 after.
        const size_t before = userCount();
        const Result r = users(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(userCount(), before);
    }
}

} // namespace
