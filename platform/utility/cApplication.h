#pragma once

#include <cstdint>
#include <string>

// What the program says of itself: its title, folder, executable name and command line. One per process.
class cApplication {
public:
    std::string Title;    // shown in captions and used for temporary-name prefixes
    std::string Path;     // folder of the executable, without a final "/"
    std::string EXEName;  // executable name without folder and extension
    std::string Command;  // the arguments after the program name, as one text
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Revision = 0;

    // Fills Path and EXEName from the running executable and Title from EXEName; Command from argv[1..].
    void initialise(int argc, char** argv);
};

cApplication& App();
