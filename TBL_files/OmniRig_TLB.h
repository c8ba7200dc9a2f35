#pragma once
// The rig server's object model: the server object TOmniRigX, created by the class id
// of its version, hands out two rigs (IRigX), each with its port bits (IPortBits)
// whose Rts and Dtr switch the rig's serial control lines. Every object here may be
// used from any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

struct TGUID {
    std::uint32_t D1;
    std::uint16_t D2;
    std::uint16_t D3;
    std::array<std::uint8_t, 8> D4;
    friend bool operator==(const TGUID&, const TGUID&) = default;
};

// {0839E8C6-ED30-4950-8087-966F970F0CAE}: the version-1 server object.
inline constexpr TGUID CLASS_OmniRigX = {
    0x0839E8C6, 0xED30, 0x4950, {0x80, 0x87, 0x96, 0x6F, 0x97, 0x0F, 0x0C, 0xAE}};
// {74E87CF5-F8CE-4C38-82AE-1673839DB15F}: the version-2 server object.
inline constexpr TGUID CLASS_OmniRigX_v2 = {
    0x74E87CF5, 0xF8CE, 0x4C38, {0x82, 0xAE, 0x16, 0x73, 0x83, 0x9D, 0xB1, 0x5F}};

// The serial control lines of a rig. The lines follow the written values; a rig
// without a port, or one whose server has gone, keeps the values and switches nothing.
class IPortBits {
public:
    virtual ~IPortBits() = default;
    virtual bool Rts() const = 0;
    virtual void Set_Rts(bool Value) = 0;
    virtual bool Dtr() const = 0;
    virtual void Set_Dtr(bool Value) = 0;
};

class IRigX {
public:
    virtual ~IRigX() = default;
    virtual std::shared_ptr<IPortBits> PortBits() = 0;
};

// The server object could not be created (server absent, not set up, port missing).
class EOleSysError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RigServer;

// The wrapper of one server object: created empty, Connect creates the server object
// of its class id, Disconnect (or destruction) releases it.
class TOmniRigX {
public:
    explicit TOmniRigX(const TGUID& ClassId);
    ~TOmniRigX();
    TOmniRigX(const TOmniRigX&) = delete;
    TOmniRigX& operator=(const TOmniRigX&) = delete;

    // Throws EOleSysError when the server object cannot be created; nothing when connected.
    void Connect();
    void Disconnect();
    // The rigs of the connected server; none while not connected.
    std::shared_ptr<IRigX> Rig1();
    std::shared_ptr<IRigX> Rig2();

private:
    const TGUID FClassId;
    std::mutex FLock;
    std::shared_ptr<RigServer> FServer;
};
