/*
 * Tests ComHost against a real shared library: registering it, creating its objects by ProgID and
 * unloading it again. The fixture registers the library before each test, which stores its path in
 * the registry under the class's key, and creation depends on that entry. From there the tests
 * follow values, errors and events across the library boundary, in both directions. Objects must
 * be released before FreeUnusedLibraries can unload the library they came from.
 */
#include "platform/com/ComHost.h"
#include "platform/com/ComRegistration.h"
#include "platform/utility/cRegistryUtility.h"
#include "tests/platform/com/Probe.h"
#include "tests/platform/com/TestServer.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string serverPath = COM_TEST_SERVER_PATH;
const std::string progId = "comTestServer.cEcho";

// Gives the library path that registration stored, or an empty string when the class is not
// registered.
std::string registeredServer(const std::string& id) {
    return RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, ComRegistration::ClassKey(id), "InprocServer", "");
}

// The error a failed creation throws.
std::optional<ComError> creationError(const std::string& id) {
    return ErrorOf([&] { ComHost::CreateObject(id); });
}

class ComHostTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running against a library that is not
    // registered. m_registry is constructed before this and destroyed after TearDown, so it spans
    // both.
    void SetUp() override { ASSERT_EQ(ComHost::RegisterServer(serverPath), S_OK); }
    void TearDown() override { ComHost::FreeUnusedLibraries(); }

    TempRegistry m_registry;
};

TEST_F(ComHostTest, RegistersItsClassUnderClassesKeyAndCreatesItByProgId) {
    // The stored path is the canonical one, with links resolved, whatever form the path given to
    // RegisterServer had.
    EXPECT_EQ(registeredServer(progId), std::filesystem::canonical(serverPath).string());
    EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\comTestServer.cEcho",
                                         "ThreadingModel", ""),
              "Apartment");

    const auto echo = CreateObject<_cEcho>(progId);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->Echo(Variant(int32_t(42))), Variant(int32_t(42)));
    EXPECT_TRUE(CreateObject<_cEcho>("COMTESTSERVER.CECHO")) << "ProgIDs compare without regard to case";
}

TEST_F(ComHostTest, UnregisteredClassCannotBeCreated) {
    // Undoes what SetUp registered.
    ASSERT_EQ(ComHost::UnregisterServer(serverPath), S_OK);
    EXPECT_EQ(registeredServer(progId), "");
    EXPECT_EQ(ComHost::UnregisterServer(serverPath), S_OK) << "unregistering twice is no error";

    const auto error = creationError(progId);
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->Number(), ceCannotCreateObject);
    EXPECT_EQ(error->Source(), progId);
    EXPECT_NE(error->Description().find("not registered"), std::string::npos) << error->Description();
}

TEST_F(ComHostTest, EveryFailedCreationIsErrorCannotCreateObject) {
    TempFolder folder;
    const std::string notALibrary = folder.path() + "/notes.so";
    std::ofstream(notALibrary) << "plain text";
    const auto registerAs = [](const std::string& id, const std::string& path) {
        // Writes the entry directly, because RegisterServer refuses files that are missing or are
        // no library, as checked below, and creation could then not be tested with them.
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, ComRegistration::ClassKey(id), "InprocServer", path);
    };
    registerAs("missing.File", folder.path() + "/gone.so");
    registerAs("broken.File", notALibrary);
    // A real library, but not an object library: no entry points.
    Dl_info sqlite{};
    // Finds the file that holds a function already loaded into this process, so the test needs no
    // fixed path to a library. dladdr returns 0 when it finds none.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &sqlite), 0);
    registerAs("foreign.Library", sqlite.dli_fname);
    // Our library, asked for a class it does not have.
    registerAs("comTestServer.cOther", serverPath);

    EXPECT_EQ(ComHost::RegisterServer(folder.path() + "/gone.so"), E_FAIL);
    EXPECT_EQ(ComHost::RegisterServer(notALibrary), E_FAIL);

    // Only a name of its own below the classes key counts.
    registerAs("nested\\comTestServer.cEcho", serverPath);

    // One id for each way to fail. Whatever the cause, the caller sees the same error number, with
    // the id it asked for as the source.
    for (const std::string id : {"", "nested\\comTestServer.cEcho", "never.Registered", "missing.File",
                                 "broken.File", "foreign.Library", "comTestServer.cOther"}) {
        const auto error = creationError(id);
        ASSERT_TRUE(error) << id;
        EXPECT_EQ(error->Number(), ceCannotCreateObject) << id;
        EXPECT_EQ(error->Source(), id);
    }
    const auto nested = creationError("nested\\comTestServer.cEcho");
    ASSERT_TRUE(nested);
    EXPECT_NE(nested->Description().find("not a ProgID"), std::string::npos);
}

TEST_F(ComHostTest, OtherInterfaceThanOfferedIsTypeMismatch) {
    // Asking an existing object for an interface it lacks gives an empty pointer; the typed
    // CreateObject turns the same case into an error.
    EXPECT_FALSE(ComHost::CreateObject(progId).query<IProbe>());
    const auto error = ErrorOf([] { CreateObject<IProbe>(progId); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->Number(), ceTypeMismatch);
}

TEST_F(ComHostTest, ErrorOfTheLibraryReachesTheHostWithNumberSourceAndDescription) {
    const auto echo = CreateObject<_cEcho>(progId);
    // The exception is thrown inside the library and caught in the host, so it has to cross the
    // dlopen boundary with its type and fields intact.
    const auto error = ErrorOf([&] { echo->Fail(-2147221503); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->Number(), -2147221503);
    EXPECT_EQ(error->Source(), "cEcho.Fail");
    EXPECT_EQ(error->Description(), "Failed on request");
}

TEST_F(ComHostTest, LibraryUnloadsOnlyWhenNoObjectOfItLives) {
    auto echo = CreateObject<_cEcho>(progId);
    // Host objects count for the host only.
    const auto hostObject = MakeObject<Probe>();
    // The result is the number of libraries unloaded: 0 while echo lives, 1 after its release, and
    // 0 again once nothing is loaded.
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 0);

    // The object went into the library and came back; the same address shows that it was shared
    // and not copied.
    EXPECT_EQ(echo->Echo(Variant(hostObject)).Object().get(), static_cast<IUnknown*>(hostObject.get()));
    echo.reset();
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 1);
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 0);

    // Loaded again on demand.
    EXPECT_EQ(CreateObject<_cEcho>(progId)->Echo(Variant("again")), Variant("again"));
}

TEST_F(ComHostTest, ThreadsCreateAndUseTheirOwnObjectsAtTheSameTime) {
    std::vector<std::jthread> threads;
    std::atomic<int> echoed{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The numbers differ between
        // threads, 0 to 49 in the first and 1000 to 1049 in the second, so a mix-up between their
        // objects would show.
        threads.emplace_back([&echoed, t] {
            for (int32_t i = 0; i < 50; ++i) {
                const auto echo = CreateObject<_cEcho>(progId);
                if (echo->Echo(Variant(t * 1000 + i)) == Variant(t * 1000 + i)) {
                    ++echoed;
                }
            }
        });
    }
    // Joined here because the count is read next; the destructors of the threads would join only
    // after that check.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(echoed, 200);
}

TEST_F(ComHostTest, HandlersOfTheHostMayChangeArgumentsOfTheLibrarysEvent) {
    const auto echo = CreateObject<_cEcho>(progId);
    // The connection is kept in a variable because the handler stays connected only while it
    // lives.
    auto doubling = echo->Changed().Connect([](int32_t& value, bool&) { value *= 2; });
    EXPECT_EQ(echo->RaiseChanged(21, false), 42);

    auto cancelling = echo->Changed().Connect([](int32_t&, bool& cancel) { cancel = true; });
    // Both handlers run, but a cancelled raise returns -1 and not the doubled value.
    EXPECT_EQ(echo->RaiseChanged(21, true), -1);

    auto failing =
        echo->Changed().Connect([](int32_t&, bool&) { throw ComError(5, "host", "handler failed"); });
    // The cancelling handler runs before the failing one, so cancel is already true when the error
    // is swallowed.
    EXPECT_EQ(echo->RaiseChanged(1, true), -1) << "guarded: the handler's error is ignored";
    EXPECT_THROW(echo->RaiseChanged(1, false), ComError)
        << "unguarded: the error reaches the raiser's caller";
}

} // namespace
