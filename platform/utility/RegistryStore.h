#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Two hives, each a SQLite file ("machine.db", "user.db") in folder(), shared safely by several processes.
// Key paths use "\" as separator (empty segments ignored); key paths and value names compare without regard
// to case (ASCII letters only: texts are UTF-8) and keep the spelling first used. Texts are raw bytes.
// Values written as one type and read as the other are converted: a string reads as a DWORD when it is
// whole decimal text in int32 range (optional sign), a DWORD reads as its decimal text.
// Sub-keys are listed in order of creation. No function throws; failures give nullopt, {} or false.
class RegistryStore {
public:
    enum class Hive { LocalMachine, CurrentUser };

    static std::optional<int32_t> readDWORD(Hive hive, const std::string& key, const std::string& name);
    static std::optional<std::string> readString(Hive hive, const std::string& key, const std::string& name);
    // Both create the key and every missing parent.
    static bool writeDWORD(Hive hive, const std::string& key, const std::string& name, int32_t value);
    static bool writeString(Hive hive, const std::string& key, const std::string& name,
                            const std::string& text);
    // Removes the key, its values and all below it; a missing key is no error, the empty path is refused.
    static bool deleteKey(Hive hive, const std::string& key);
    // Direct sub-key names, in order of creation; empty when none or the key is missing.
    static std::vector<std::string> subKeys(Hive hive, const std::string& key);

    // TAVONA_REGISTRY_DIR, else $TAVONA_DATA_DIR/registry, else $XDG_DATA_HOME/tavona/registry, else
    // $HOME/.local/share/tavona/registry;
    // read on every call, so the store follows a change of the variable.
    static std::string folder();
    // Closes the calling thread's connections; the next call opens the files again.
    static void reset();

    // Why the store cannot be used: the file or folder that failed and the system's reason.
    struct Failure {
        std::string path;
        std::string reason;
    };
    // Opens both hives (creating them when they are missing); nullopt when both can be used.
    static std::optional<Failure> openFailure();
};
