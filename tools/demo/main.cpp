// tavona-demo: builds the demo station in a folder on first use and leaves an existing one alone.
#include "platform/utility/RegistryStore.h"
#include "tools/demo/DemoStation.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Turns the command line into a DemoStationOptions, hands it to buildDemoStation and prints what
// came back. Bad arguments end in usage with exit code 2, an exception from the build gives 1, and
// both a new station and one left alone give 0. The registry folder travels through the
// environment rather than the options, so it is set while parsing, before the build.
int usage() {
    std::cerr << "usage: tavona-demo --root <folder> [--password <password>] [--profile <name>] "
                 "[--registry <folder>]\n"
                 "The profile goes into the registry store that the server uses too ($TAVONA_REGISTRY_DIR, "
                 "else\n"
                 "$TAVONA_DATA_DIR/registry, else the per-user default); --registry names another one.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    DemoStationOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so an argument in last place is refused here, and the
        // argv[++i] reads below stay in range.
        if (i + 1 >= argc) {
            return usage();
        }
        if (arg == "--root") {
            options.root = argv[++i];
        } else if (arg == "--password") {
            options.password = argv[++i];
        } else if (arg == "--profile") {
            options.profile = argv[++i];
        } else if (arg == "--registry") {
            // Made absolute, so the store's place does not depend on the working directory later
            // on.
            const std::string folder = std::filesystem::absolute(argv[++i]).lexically_normal().string();
            ::setenv("TAVONA_REGISTRY_DIR", folder.c_str(), 1);
        } else {
            return usage();
        }
    }
    if (options.root.empty()) {
        return usage();
    }
    try {
        const DemoStationResult result = buildDemoStation(options);
        std::cout << "Registry store: " << RegistryStore::folder() << "\n"
                  << "Profile: " << options.profile << "\n"
                  << "Station database: " << result.databasePath << " (id " << result.databaseId << ")\n";
        if (!result.built) {
            std::cout << "The demo station was already there and has been left as it was.\n";
            return 0;
        }
        // Reached for a newly built station. A password given by the caller is not echoed.
        std::cout << "Audio store: " << result.clipdeckFolder << "\n"
                  << "User directory: " << result.directoryFolder << "\n"
                  << "Login: " << options.loginName << "\n"
                  << "Password: " << (options.password.empty() ? result.password : "(as given)") << "\n";
    } catch (const std::exception& e) {
        std::cerr << "tavona-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
