/*
 * Checks a built library from the outside, as a host sees it: three ProgIds must carry the
 * library's path in the registry, the panel, status and service objects must be creatable, and a
 * renderer must be refused by name.
 */
#include "WidgetsTest.h"

#include "ComRegistration.h"
#include "cRegistryUtility.h"

#include <filesystem>

using namespace krWidgets3;

namespace {

using LibraryHostTest = WidgetsTest;

TEST_F(LibraryHostTest, RegistersAndCreatesItsThreeClassesByProgId) {
    // The registry value is compared as text, so the path needs its one canonical spelling.
    const std::string library = std::filesystem::canonical(libraryPath).string();
    for (const char* progId : {Panel3ProgId, StatusProgId, GraRendSvcProgId}) {
        EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, ComRegistration::ClassKey(progId),
                                             ComRegistration::ServerValue, ""),
                  library)
            << progId;
    }
    EXPECT_TRUE(NewPanel());
    EXPECT_TRUE(NewStatus());
    EXPECT_TRUE(NewService());
    EXPECT_TRUE(NewPanel().query<IDrawnControl>());
    EXPECT_FALSE(NewService().query<IDrawnControl>()) << "the service is no control";
    const auto error = ErrorOf([] { ComHost::CreateObject("krWidgets3.cGraphicsRenderer"); });
    ASSERT_TRUE(error) << "hosts cannot make renderers";
    EXPECT_EQ(error->Number(), ceCannotCreateObject);
}

}
