// tavona-users: manages the login users of a profile's user directory, in the data folder the server uses.
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/RegistryStore.h"
#include "server/protocol/modCrypt.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <termios.h>
#include <unistd.h>

namespace {

// Exit codes (docs/playout.md).
enum Exit : int {
    // Also the code parse() gives a Failure for --help, which main() answers with the usage text
    // on standard output.
    kDone = 0,
    kFailed = 1,
    kUsage = 2,
    kNoProfile = 3,
    kNoDirectory = 4,
    kNoSuchUser = 5,
    kUserExists = 6,
    kNoPassword = 7,
};

const char* const kUsageText =
    "usage: tavona-users [--profile NAME] COMMAND\n"
    "  add NAME        add a user who may log in; the password is asked for\n"
    "  list            list the users and their rights\n"
    "  remove NAME     remove a user\n"
    "  password NAME   set a user's password\n"
    "  rights NAME [--login on|off] [--edit-audio on|off]\n"
    "                  show or set a user's rights\n"
    "The password is read from the terminal without echo, or as one line of standard input when that is\n"
    "not a terminal; never from an argument. The profile and its directory are those of the\n"
    "configuration store the server uses ($TAVONA_REGISTRY_DIR, else $TAVONA_DATA_DIR/registry, else the\n"
    "per-user default); --profile may be left out when there is only one profile.\n";

// The message and the code a command ends with.
struct Failure {
    int code;
    std::string message;
};

// Hands the code back so that a caller can report and leave in one statement. The usage text
// follows only for kUsage; a missing profile or a refused password gives just its one line.
int fail(const Failure& f) {
    std::cerr << "tavona-users: " << f.message << "\n";
    if (f.code == kUsage) {
        std::cerr << kUsageText;
    }
    return f.code;
}

// The terminal as it was, put back on every way out while echo is off.
termios g_savedTerminal;
// The signal handler reads this flag, hence the type. It is raised only after g_savedTerminal has
// been filled, so the handler cannot put back settings that were never read.
volatile std::sig_atomic_t g_echoOff = 0;

// Puts the settings back, then resets the signal to its default action and raises it again, so the
// signal still has its usual effect on the process and the calling shell sees it.
void restoreTerminal(int signal) {
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// An empty line and the end of the input stay distinct: the first gives an empty string, the
// second nullopt. A carriage return at the end is dropped, so a piped line with a Windows line end
// yields the same password as a typed one.
std::optional<std::string> readLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::optional<std::string> askWithoutEcho(const std::string& prompt) {
    // The prompt goes to standard error, which keeps it out of redirected output.
    std::cerr << prompt << std::flush;
    termios quiet{};
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) {
        return readLine(std::cin);
    }
    quiet = g_savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // With ECHO off the Enter key would not show either; ECHONL still echoes the line end, so the
    // next prompt starts on a new line.
    quiet.c_lflag |= ECHONL;
    // The handlers are in place before echo goes off; otherwise a Ctrl+C at the prompt would leave
    // the shell without echo.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
        std::signal(signal, restoreTerminal);
    }
    // Raised before the settings change and lowered after they are back. A signal in between at
    // worst restores settings that are already in force.
    g_echoOff = 1;
    // TCSAFLUSH also throws away input the terminal has received but nobody has read, so keys
    // pressed before the prompt do not become part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    auto line = readLine(std::cin);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    g_echoOff = 0;
    return line;
}

// The login digest of the password read, as a client sends it; or why there is none.
std::variant<std::string, Failure> readPassword(const std::string& name) {
    std::optional<std::string> password;
    // Only a terminal is asked twice, to catch a typing slip nobody can see; piped input is a
    // single line. An empty first answer skips the second question and is refused by the common
    // check below.
    if (isatty(STDIN_FILENO)) {
        password = askWithoutEcho("Password for " + name + ": ");
        if (password && !password->empty()) {
            const auto again = askWithoutEcho("The same password again: ");
            // Compares the optionals, so an input that ends at the second prompt counts as a
            // difference too.
            if (again != password) {
                return Failure{kNoPassword, "the two passwords differ; nothing was changed"};
            }
        }
    } else {
        password = readLine(std::cin);
    }
    if (!password || password->empty()) {
        return Failure{kNoPassword, "no password was given; nothing was changed"};
    }
    // Clients send the digest of the password in Windows-1252: a character outside it could never match.
    const std::string ansi = AnsiText::fromUtf8(*password);
    // A character with no place in Windows-1252 does not survive the way there and back, so the
    // text no longer equals what was typed.
    if (AnsiText::toUtf8(ansi) != *password) {
        return Failure{kNoPassword, "the password holds a character that a client cannot send (Windows-1252 "
                                    "only); nothing was changed"};
    }
    // Taken over the Windows-1252 bytes, not the UTF-8 ones: an e with an acute accent counts as
    // the one byte E9. With the UTF-8 bytes the digest would differ from the client's.
    return MD5Hex(ansi);
}

// A login name a client can send and the directory can keep: printable Windows-1252 text, no blanks at the
// ends, at most 100 characters.
std::optional<std::string> nameProblem(const std::string& name) {
    // Refused first, because front() and back() further down need at least one character.
    if (name.empty()) {
        return "the user name is empty";
    }
    const std::string ansi = AnsiText::fromUtf8(name);
    if (AnsiText::toUtf8(ansi) != name) {
        return "the user name \"" + name + "\" holds a character that a client cannot send";
    }
    // Unsigned, because a plain char may be negative: the byte E9 would then be below 0x20 and an
    // accented letter would pass for a control character.
    for (const unsigned char c : ansi) {
        if (c < 0x20 || c == 0x7F) {
            return "the user name holds a control character";
        }
    }
    if (ansi.front() == ' ' || ansi.back() == ' ') {
        return "the user name \"" + name + "\" begins or ends with a blank";
    }
    // Counts the Windows-1252 form, one byte to a character. A hundred accented letters pass,
    // although they take 200 bytes in UTF-8.
    if (ansi.size() > 100) {
        return "the user name is longer than 100 characters";
    }
    return std::nullopt;
}

std::string onOff(bool value) {
    return value ? "on" : "off";
}

std::string rightsText(const DirectoryContact& c) {
    return "login " + onOff(c.Rights()->LoginAllowed) + ", audio editing " + onOff(c.Rights()->EditAudio);
}

// vCard text values escape these characters (RFC 6350).
std::string vcardText(const std::string& text) {
    // The name "Smith, J" gets a backslash before its comma. Line breaks are not escaped here; the
    // add command has already refused control characters through nameProblem().
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The command line as parse() understood it. An empty profile means that none was named. The
// rights map holds only the options that were given, keyed by their spelling, so run() can tell
// "off" from "not mentioned".
struct Command {
    std::string profile;
    std::string verb;
    std::vector<std::string> operands;
    std::map<std::string, bool> rights;
};

// Options may stand before or after the command: the first bare word becomes the verb and later
// ones its operands. That is why the checks of the verb, the number of operands and the rights
// options wait until the loop is over. For "rights anna --login off" the result is the verb
// rights, the operand anna and --login set to false.
std::variant<Command, Failure> parse(int argc, char** argv) {
    Command command;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return Failure{kDone, ""};
        }
        if (arg == "--profile" || arg == "--login" || arg == "--edit-audio") {
            if (i + 1 >= argc) {
                return Failure{kUsage, arg + " needs a value"};
            }
            const std::string value = argv[++i];
            // When an option is repeated, its last value counts.
            if (arg == "--profile") {
                command.profile = value;
            } else if (value == "on" || value == "off") {
                command.rights[arg] = value == "on";
            } else {
                return Failure{kUsage, arg + " takes on or off, not \"" + value + "\""};
            }
        } else if (arg.rfind("--", 0) == 0) {
            return Failure{kUsage, "unknown option " + arg};
        } else if (command.verb.empty()) {
            command.verb = arg;
        } else {
            command.operands.push_back(arg);
        }
    }
    // Serves both as the list of known verbs and as the number of user names each one takes. A new
    // verb also needs its own branch in run(), where the last else treats what is left as rights.
    static const std::map<std::string, size_t> kOperands = {
        {"add", 1}, {"list", 0}, {"remove", 1}, {"password", 1}, {"rights", 1}};
    const auto known = kOperands.find(command.verb);
    if (command.verb.empty()) {
        return Failure{kUsage, "no command given"};
    }
    if (known == kOperands.end()) {
        return Failure{kUsage, "unknown command " + command.verb};
    }
    if (command.operands.size() != known->second) {
        return Failure{kUsage,
                       command.verb + (known->second ? " takes one user name" : " takes no user name")};
    }
    if (!command.rights.empty() && command.verb != "rights") {
        return Failure{kUsage, "--login and --edit-audio belong to the rights command"};
    }
    return command;
}

// The profile named, else the only one there is.
std::variant<std::string, Failure> chooseProfile(const std::string& named) {
    const std::string store = RegistryStore::folder();
    // With an error code exists() does not throw; a store that cannot be examined counts as
    // absent.
    std::error_code ec;
    // Only the server makes a configuration store; looking for a profile never does.
    if (!std::filesystem::exists(store + "/machine.db", ec)) {
        return Failure{kNoProfile, "there is no Tavona profile yet: the configuration store " + store +
                                       " does not exist. Start TavonaHub3 to name the first profile and "
                                       "answer its setup wizard."};
    }
    const std::vector<std::string> names = TavonaProfiles::names();
    if (!named.empty()) {
        // An invalid name is not looked up at all, and an empty result stands for both invalid and
        // not found. What is returned is the spelling find() gives, not the typed one.
        const std::string stored = TavonaProfiles::isValidName(named) ? TavonaProfiles::find(named) : "";
        if (stored.empty()) {
            return Failure{kNoProfile, "there is no profile \"" + named + "\" in " + store};
        }
        return stored;
    }
    if (names.empty()) {
        return Failure{kNoProfile,
                       "there is no Tavona profile in " + store +
                           " yet. Start TavonaHub3 to name the first profile and answer its setup "
                           "wizard."};
    }
    if (names.size() > 1) {
        std::string list;
        for (const auto& n : names) {
            list += (list.empty() ? "" : ", ") + n;
        }
        return Failure{kNoProfile, "there are several profiles (" + list + "); name one with --profile"};
    }
    // Exactly one name is left at this point: none and several have both returned above.
    return names.front();
}

// Carries out one command on a directory that main() has opened and will close, and returns the
// exit code. The list and add commands come first because they need no existing user; everything
// after them works on a contact that must be found.
int run(const Command& command, DirectoryInterface& directory, const std::string& where) {
    const std::string name = command.operands.empty() ? "" : command.operands.front();
    if (command.verb == "list") {
        const auto contacts = directory.Contacts();
        // The remark goes to standard error, so a script reading the list gets empty output and
        // still kDone.
        if (contacts.empty()) {
            std::cerr << "There are no users yet in " << where << ".\n";
        }
        for (const auto& c : contacts) {
            std::cout << c->LoginName() << "\tlogin=" << onOff(c->Rights()->LoginAllowed)
                      << "\tedit-audio=" << onOff(c->Rights()->EditAudio)
                      << "\tpassword=" << (c->HasPassword() ? "set" : "none") << "\n";
        }
        return kDone;
    }
    if (command.verb == "add") {
        if (const auto problem = nameProblem(name)) {
            return fail({kUsage, *problem});
        }
        // Checked before the password is asked for, so nobody types one for a name that is taken.
        if (directory.FindContact(name)) {
            return fail({kUserExists, "the user " + name + " exists already in " + where});
        }
        // Asked before anything is written: a user is never left without a password.
        const auto digest = readPassword(name);
        if (const auto* f = std::get_if<Failure>(&digest)) {
            return fail(*f);
        }
        // Only the login right is set here; audio editing keeps the default of ContactRights. The
        // closing message shows both.
        ContactRights rights;
        rights.LoginAllowed = true;
        const auto contact = directory.AddContact(
            name, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + vcardText(name) + "\r\nEND:VCARD\r\n", rights);
        // SetPassword() needs a contact, so a null result ends the command with the same answer as
        // the check before the prompt.
        if (!contact) {
            return fail({kUserExists, "the user " + name + " exists already in " + where});
        }
        contact->SetPassword(std::get<std::string>(digest));
        std::cout << "Added " << name << " (" << rightsText(*contact) << ") to " << where << ".\n";
        return kDone;
    }
    const auto contact = directory.FindContact(name);
    if (!contact) {
        return fail({kNoSuchUser, "there is no user " + name + " in " + where});
    }
    if (command.verb == "remove") {
        directory.RemoveContact(name);
        std::cout << "Removed " << contact->LoginName() << " from " << where << ".\n";
    } else if (command.verb == "password") {
        const auto digest = readPassword(contact->LoginName());
        if (const auto* f = std::get_if<Failure>(&digest)) {
            return fail(*f);
        }
        contact->SetPassword(std::get<std::string>(digest));
        std::cout << "Set the password of " << contact->LoginName() << ".\n";
    } else {
        // Each right changes only when its option was given: "rights anna --login off" leaves
        // audio editing as it is.
        if (const auto it = command.rights.find("--login"); it != command.rights.end()) {
            contact->Rights()->LoginAllowed = it->second;
        }
        if (const auto it = command.rights.find("--edit-audio"); it != command.rights.end()) {
            contact->Rights()->EditAudio = it->second;
        }
        // Without options the command only shows the rights and saves nothing.
        if (!command.rights.empty()) {
            contact->SaveRights();
        }
        std::cout << contact->LoginName() << ": " << rightsText(*contact) << "\n";
    }
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    // The arguments are checked in full before the store is touched, so a usage mistake or --help
    // needs no profile.
    const auto parsed = parse(argc, argv);
    if (const auto* f = std::get_if<Failure>(&parsed)) {
        if (f->code == kDone) {
            std::cout << kUsageText;
            return kDone;
        }
        return fail(*f);
    }
    const Command& command = std::get<Command>(parsed);
    try {
        const auto profile = chooseProfile(command.profile);
        if (const auto* f = std::get_if<Failure>(&profile)) {
            return fail(*f);
        }
        DirectoryInterface directory;
        // Has to be set before the location is asked for and the directory opened, since both
        // concern this profile's directory.
        directory.Profile = std::get<std::string>(profile);
        const std::string folder = directory.DirectoryLocation();
        if (folder.empty()) {
            return fail(
                {kNoDirectory, "the profile " + directory.Profile +
                                   " has no user directory yet: answer the setup wizard of TavonaHub3 "
                                   "first"});
        }
        // Starts as true, so an open that leaves it alone counts as a failure.
        bool failed = true;
        directory.OpenDefaultDirectory(false, failed);
        if (failed) {
            return fail({kNoDirectory, "the user directory of the profile " + directory.Profile + " (" +
                                           folder + "/" + DirectoryInterface::kFileName +
                                           ") cannot be opened"});
        }
        // The code is held back until the directory is closed, so commands that fail inside run()
        // close it as well.
        const int code = run(command, directory,
                             "the user directory of profile " + directory.Profile + " (" + folder + ")");
        int32_t closed = 0;
        directory.CloseDirectory(closed);
        return code;
    } catch (const std::exception& e) {
        return fail({kFailed, e.what()});
    }
}
