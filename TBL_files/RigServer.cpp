/*
 * Builds the rigs of one server version from a settings file and switches their serial control
 * lines. Create maps the class id to a section name, and readRigPorts takes the rig1 and rig2 port
 * names from that section. Each named port is opened into a RigLine, and a rig without a name gets
 * an unopened port. Each RigLine acts as both the rig and its port bits: it stores the last Rts
 * and Dtr written and passes them to the port while the port is open.
 */
#include "TBL_files/RigServer.h"

#include "Utils/TextForms.h"
#include "platform/SerialPort.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/ioctl.h>

// One rig: its port bits and the serial port they switch.
class RigLine : public IRigX, public IPortBits, public std::enable_shared_from_this<RigLine> {
public:
    explicit RigLine(platform::SerialPort port) : FPort(std::move(port)) {}

    // The rig is its own port bits. shared_from_this needs the RigLine to be owned by a
    // shared_ptr, and Create's make_shared provides that.
    std::shared_ptr<IPortBits> PortBits() override { return shared_from_this(); }

    bool Rts() const override {
        std::lock_guard lock(FLock);
        return FRts;
    }
    void Set_Rts(bool Value) override { set(FRts, TIOCM_RTS, Value); }
    bool Dtr() const override {
        std::lock_guard lock(FLock);
        return FDtr;
    }
    void Set_Dtr(bool Value) override { set(FDtr, TIOCM_DTR, Value); }

    void close() {
        std::lock_guard lock(FLock);
        FPort.close();
    }

private:
    // The value is stored even when the port is closed or was never opened, so Rts and Dtr report
    // the last write. The lock stops close from running between the valid check and the line
    // change.
    void set(bool& bit, int line, bool value) {
        std::lock_guard lock(FLock);
        bit = value;
        if (FPort.valid())
            platform::SetModemLines(FPort.fd(), line, value);
    }

    mutable std::mutex FLock;
    platform::SerialPort FPort;
    bool FRts = false;
    bool FDtr = false;
};

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The port names of Rig1 and Rig2 in the section of one version; throws when the
// file cannot be read.
std::array<std::string, 2> readRigPorts(const std::string& path, const std::string& section) {
    std::ifstream in(path);
    if (!in)
        throw EOleSysError("rig server settings " + path + ": " + std::strerror(errno));
    std::array<std::string, 2> ports;
    std::string line;
    bool inSection = false;
    // first is true only for the file's first line, where a three-byte mark in front of the text
    // is dropped.
    for (bool first = true; std::getline(in, line); first = false) {
        if (first && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        line = std::string(TrimSpaces(line));
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        // A header turns the section on only when it ends with ']' and its trimmed name equals
        // section ignoring case, so '[ version2 ]' matches Version2. Any other header ends the
        // section.
        if (line.front() == '[') {
            inSection =
                line.back() == ']' &&
                lower(std::string(TrimSpaces(line.substr(1, line.size() - 2)))) == lower(section);
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos)
            continue;
        const std::string key = lower(std::string(TrimSpaces(line.substr(0, equals))));
        // Keys are compared ignoring case. A later rig1 or rig2 line in a matching section
        // overrides an earlier one, and other keys are skipped.
        if (key == "rig1")
            ports[0] = std::string(TrimSpaces(line.substr(equals + 1)));
        else if (key == "rig2")
            ports[1] = std::string(TrimSpaces(line.substr(equals + 1)));
    }
    return ports;
}

} // namespace

std::string RigServerSettingsPath() {
    // An empty variable counts as unset. XDG_CONFIG_HOME is used only when it is an absolute path,
    // and without HOME the folder is relative to the working directory.
    if (const char* path = std::getenv("KEYMOX_RIG_SERVER_INI"); path != nullptr && *path != '\0')
        return path;
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        folder = std::string(home) + "/.config";
    else
        folder = ".config";
    return folder + "/keymox/RigServer.ini";
}

std::shared_ptr<RigServer> RigServer::Create(const TGUID& ClassId) {
    std::string section;
    if (ClassId == CLASS_OmniRigX)
        section = "Version1";
    else if (ClassId == CLASS_OmniRigX_v2)
        section = "Version2";
    else
        throw EOleSysError("Class not registered");

    const std::string path = RigServerSettingsPath();
    const auto ports = readRigPorts(path, section);
    // One named port is enough; the other rig then gets an unopened port and switches nothing.
    if (ports[0].empty() && ports[1].empty())
        throw EOleSysError("rig server settings " + path + ": no rig port in [" + section + "]");

    std::shared_ptr<RigServer> server(new RigServer);
    for (std::size_t k = 0; k < ports.size(); ++k) {
        platform::SerialPort port;
        if (!ports[k].empty()) {
            port = platform::SerialPort::open(ports[k]);
            // A port that fails to open ends the whole creation. The partly built server is
            // dropped, and its destructor closes any port already opened.
            if (!port.valid()) {
                throw EOleSysError("rig server: Rig" + std::to_string(k + 1) + " port " + ports[k] +
                                   ": " + std::strerror(port.error()));
            }
        }
        server->FRigs[k] = std::make_shared<RigLine>(std::move(port));
    }
    return server;
}

RigServer::~RigServer() {
    Shutdown();
}

std::shared_ptr<IRigX> RigServer::Rig(int Index) const {
    // Index 0 gives rig 0; every other index, negative ones included, gives rig 1.
    return FRigs.at(Index == 0 ? 0 : 1);
}

void RigServer::Shutdown() {
    for (const auto& rig : FRigs)
        if (rig)
            rig->close();
}
