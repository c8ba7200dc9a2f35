#include "ports/PortMox.h"

#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/SerialPort.h"
#include "ports/RigPortLines.h"

#include <cerrno>
#include <dlfcn.h>
#include <exception>
#include <map>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr unsigned kBoxFlags = platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                               platform::MB_SETFOREGROUND | platform::MB_TOPMOST;

// A message to show once the locks are released.
struct Message {
    std::string Text;
    std::string Caption;
    unsigned Flags;
};

void show(const std::optional<Message>& message) {
    if (message)
        platform::MessageBox(message->Text, message->Caption, message->Flags);
}

Message errorBox(const std::string& text) {
    return {text, "Error!", kBoxFlags};
}

// The error dialog with OK and Cancel; its answer is not used.
Message errorDialog(const std::string& text) {
    return {text, "Error", platform::MB_ICONERROR | platform::MB_OKCANCEL};
}

std::string radioLine(const TCWPTTData& data) {
    return "\r\nRadio №" + std::to_string(data.NumberRadio);
}

using TInp32 = std::uint8_t (*)(std::uint16_t);
using TOut32 = void (*)(std::uint16_t, std::uint8_t);
using TIsInpOutDriverOpen = int (*)();

// The driver library: one binding per process, shared by every record, and the
// loaded copies that parallel records hold by number. The binding is used only
// while the library it came from is still held, so no call goes through a
// released library.
struct InpOutDriver {
    std::mutex Lock;
    std::string LibraryPath; // empty: libinpout32.so beside the program
    std::map<int, void*> Modules;
    int NextModule = 1;
    void* BoundModule = nullptr;
    TInp32 Inp32 = nullptr;
    TOut32 Out32 = nullptr;
    TIsInpOutDriverOpen IsInpOutDriverOpen = nullptr;

    void unbind() {
        BoundModule = nullptr;
        Inp32 = nullptr;
        Out32 = nullptr;
        IsInpOutDriverOpen = nullptr;
    }

    bool bound() const { return BoundModule != nullptr && Inp32 != nullptr && Out32 != nullptr; }

    std::string path() const {
        return LibraryPath.empty() ? platform::ModuleFolder() + "libinpout32.so" : LibraryPath;
    }

    void release(int module) {
        const auto found = Modules.find(module);
        if (found == Modules.end())
            return;
        void* handle = found->second;
        Modules.erase(found);
        bool stillHeld = false;
        for (const auto& [number, held] : Modules)
            stillHeld = stillHeld || held == handle;
        if (handle == BoundModule && !stillHeld)
            unbind();
        dlclose(handle);
    }
};

// Never destroyed: a keying thread may still switch a line while the process ends.
InpOutDriver& driver() {
    static InpOutDriver& instance = *new InpOutDriver;
    return instance;
}

template <typename F> F bindExport(void* module, const char* name) {
    return reinterpret_cast<F>(dlsym(module, name));
}

bool isParallel(TCWPTTPortType type) {
    return type == cwpttLPTPort || type == cwpttLPTN6TR;
}

// The line a record serves, as the open messages name it.
std::string lineName(const TCWPTTData& data) {
    return data.IsPTT ? "PTT" : "CW";
}

void openSerial(TCWPTTData& data, std::optional<Message>& message) {
    try {
        platform::SerialPort port = platform::SerialPort::open(data.PortName);
        if (!port.valid()) {
            data.PortHandle = -1;
            data.PortType = cwpttNone;
            message = errorBox("Error open port for " + lineName(data) + ": " + data.PortName +
                               radioLine(data));
            return;
        }
        data.PortHandle = port.release();
    } catch (const std::exception&) {
        data.PortType = cwpttNone;
        message = errorBox("Exception due open port for " + lineName(data) + ": " + data.PortName +
                           radioLine(data));
    }
}

// Loads and binds the driver library; a message when that fails.
std::optional<Message> bindDriver(TCWPTTData& data, bool& closeAfter) {
    InpOutDriver& d = driver();
    std::lock_guard lock(d.Lock);
    d.unbind();
    const std::string path = d.path();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        data.PortHandle = -1;
        data.PortType = cwpttNone;
        return errorDialog("loadLibrary(" + path + ") failed");
    }
    const int number = d.NextModule++;
    d.Modules[number] = module;
    data.PortHandle = number;
    d.BoundModule = module;
    d.IsInpOutDriverOpen = bindExport<TIsInpOutDriverOpen>(module, "IsInpOutDriverOpen");
    d.Inp32 = bindExport<TInp32>(module, "Inp32");
    d.Out32 = bindExport<TOut32>(module, "Out32");

    closeAfter = true;
    const std::string handle = std::to_string(number);
    if (d.Inp32 == nullptr)
        return errorDialog("getProcAddress(" + handle + ", Inp32) failed");
    if (d.Out32 == nullptr)
        return errorDialog("getProcAddress(" + handle + ", Out32) failed");
    if (d.IsInpOutDriverOpen == nullptr)
        return errorDialog("getProcAddress(" + handle + ", IsInpOutDriverOpen) failed");
    if (d.IsInpOutDriverOpen() == 0)
        return errorDialog("LPT Driver not opened!");
    closeAfter = false;
    return std::nullopt;
}

void openParallel(TCWPTTData& data, std::optional<Message>& message) {
    if (data.PortName.empty()) {
        data.PortType = cwpttNone;
        return;
    }
    try {
        if (data.PortName == "LPT1")
            data.LPTBase = 0x378;
        else if (data.PortName == "LPT2")
            data.LPTBase = 0x278;
        else if (data.PortName == "LPT3")
            data.LPTBase = 0x3BC;
        bool closeAfter = false;
        message = bindDriver(data, closeAfter);
        if (closeAfter)
            ClosePort(data);
        if (message)
            return;
        LPTPinOn(data, 1, false);
        LPTPinOn(data, data.ControlPin, false);
    } catch (const std::exception&) {
        data.PortType = cwpttNone;
        message = errorBox("Keymoxsvc: Error open " + data.PortName + radioLine(data));
    }
}

} // namespace

TCWPTTData::TCWPTTData(const TCWPTTData& other) {
    *this = other;
}

TCWPTTData& TCWPTTData::operator=(const TCWPTTData& other) {
    if (this == &other)
        return *this;
    std::scoped_lock lock(Lock, other.Lock);
    Opened = other.Opened;
    IsPTT = other.IsPTT;
    NumberRadio = other.NumberRadio;
    PortType = other.PortType;
    PortHandle = other.PortHandle;
    PortName = other.PortName;
    LPTBase = other.LPTBase;
    ControlPin = other.ControlPin;
    return *this;
}

void ClearCWPTTData(TCWPTTData& data) {
    std::lock_guard lock(data.Lock);
    data.PortType = cwpttNone;
    data.PortName.clear();
    data.ControlPin = -1;
    data.PortHandle = -1;
    data.LPTBase = 0;
}

void OpenPort(TCWPTTData& data) {
    std::optional<Message> message;
    {
        std::lock_guard lock(data.Lock);
        if (data.PortType == cwpttCOMPort)
            openSerial(data, message);
        else if (isParallel(data.PortType))
            openParallel(data, message);
    }
    show(message);
}

void ClosePort(TCWPTTData& data) {
    std::lock_guard lock(data.Lock);
    if (data.PortHandle == -1)
        return;
    if (data.PortType == cwpttCOMPort) {
        // 0 and below are no descriptor of ours: never close a standard stream.
        if (data.PortHandle > 0)
            close(data.PortHandle);
    } else if (isParallel(data.PortType)) {
        InpOutDriver& d = driver();
        std::lock_guard driverLock(d.Lock);
        d.release(data.PortHandle);
    }
    data.PortHandle = -1;
}

void SetPortLevel(TCWPTTData& data, bool Lvl) {
    int error = 0;
    SetPortLevel(data, Lvl, error);
}

bool SetPortLevel(TCWPTTData& data, bool Lvl, int& error) {
    std::lock_guard lock(data.Lock);
    switch (data.PortType) {
    case cwpttOmniRig:
    case cwpttOmniRig_v2:
        SetRigPortLine(data.NumberRadio, data.PortType == cwpttOmniRig_v2, data.ControlPin, Lvl);
        return true;
    case cwpttLPTPort:
    case cwpttLPTN6TR:
        // The driver's write reports nothing: a parallel port's line is taken as
        // switched, as its register cannot tell a refused write from a pin that
        // the keying circuit pulls.
        if (data.LPTBase != 0)
            LPTPinOn(data, data.ControlPin, Lvl);
        return true;
    case cwpttCOMPort:
    case cwpttRadioPort:
        return data.ControlPin == None || COMPinOn(data, data.ControlPin, Lvl, error);
    default:
        return true;
    }
}

void COMPinOn(TCWPTTData& data, std::int32_t Pin, bool SetLevel) {
    int error = 0;
    COMPinOn(data, Pin, SetLevel, error);
}

bool COMPinOn(TCWPTTData& data, std::int32_t Pin, bool SetLevel, int& error) {
    std::lock_guard lock(data.Lock);
    if (data.PortHandle <= 0)
        return true;
    if (Pin == RTS)
        return platform::SetModemLines(data.PortHandle, TIOCM_RTS, SetLevel, error);
    if (Pin == DTR)
        return platform::SetModemLines(data.PortHandle, TIOCM_DTR, SetLevel, error);
    return true;
}

void LPTPinOn(TCWPTTData& data, std::int32_t Pin, bool State) {
    // Where each pin sits: control register (base + 2) or data register (base), its
    // bit, and whether the port inverts it on the connector.
    struct Place {
        std::uint16_t Offset;
        int Bit;
        bool Inverted;
    };
    std::optional<Place> place;
    if (Pin >= 2 && Pin <= 9)
        place = Place{0, Pin - 2, false};
    else if (Pin == 1)
        place = Place{2, 0, true};
    else if (Pin == 14)
        place = Place{2, 1, true};
    else if (Pin == 16)
        place = Place{2, 2, false};
    else if (Pin == 17)
        place = Place{2, 3, true};
    if (!place)
        return;

    std::optional<Message> message;
    {
        std::lock_guard lock(data.Lock);
        // Base 0 is no parallel port: ports 0 and 2 belong to the DMA controller.
        if (data.LPTBase == 0)
            return;
        InpOutDriver& d = driver();
        // Held across read and write, so two lines on one register never lose an edge.
        std::lock_guard driverLock(d.Lock);
        if (!d.bound())
            return;
        const auto reg = static_cast<std::uint16_t>(data.LPTBase + place->Offset);
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << place->Bit);
        std::uint8_t value = d.Inp32(reg);
        if (State != place->Inverted)
            value = static_cast<std::uint8_t>(value | mask);
        else
            value = static_cast<std::uint8_t>(value & ~mask);
        try {
            d.Out32(reg, value);
        } catch (const std::exception& e) {
            message = errorDialog(std::string("Internal error ") + e.what());
        }
    }
    show(message);
}

void SetInpOutLibraryPath(const std::string& path) {
    InpOutDriver& d = driver();
    std::lock_guard lock(d.Lock);
    d.LibraryPath = path;
}
