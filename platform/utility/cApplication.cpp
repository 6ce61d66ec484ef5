#include "platform/utility/cApplication.h"

#include <filesystem>
#include <system_error>

void cApplication::initialise(int argc, char** argv) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argc > 0) {
        exe = std::filesystem::absolute(argv[0], ec);
    }
    Path = exe.parent_path().string();
    EXEName = exe.stem().string();
    if (Title.empty()) {
        Title = EXEName;
    }
    Command.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            Command += ' ';
        }
        // An argument that holds a blank was quoted on the command line; quote it again so that
        // /Profile="My Studio" reads back as one value.
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (arg.find(' ') != std::string::npos && eq != std::string::npos && arg.find('"') == std::string::npos) {
            Command += arg.substr(0, eq + 1) + '"' + arg.substr(eq + 1) + '"';
        } else {
            Command += arg;
        }
    }
}

cApplication& App() {
    static cApplication app = [] {
        cApplication a;
        a.initialise(0, nullptr);
        return a;
    }();
    return app;
}
