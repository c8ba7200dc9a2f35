/*
 * Holds one server object under a mutex: Connect creates it once from the class id, Rig1 and Rig2
 * ask it for rig 0 or 1, and Disconnect or destruction shuts it down.
 */
#include "TBL_files/OmniRig_TLB.h"

#include "TBL_files/RigServer.h"

TOmniRigX::TOmniRigX(const TGUID& ClassId) : FClassId(ClassId) {}

TOmniRigX::~TOmniRigX() {
    Disconnect();
}

void TOmniRigX::Connect() {
    std::lock_guard lock(FLock);
    if (!FServer)
        FServer = RigServer::Create(FClassId);
}

void TOmniRigX::Disconnect() {
    std::shared_ptr<RigServer> server;
    {
        std::lock_guard lock(FLock);
        // The server is taken out under the lock but shut down after it is released, so closing
        // the ports never happens while FLock is held.
        server.swap(FServer);
    }
    if (server)
        server->Shutdown();
}

std::shared_ptr<IRigX> TOmniRigX::Rig1() {
    std::lock_guard lock(FLock);
    return FServer ? FServer->Rig(0) : nullptr;
}

std::shared_ptr<IRigX> TOmniRigX::Rig2() {
    std::lock_guard lock(FLock);
    return FServer ? FServer->Rig(1) : nullptr;
}
