#pragma once
// Tells the service manager how the server stands (systemd's notify
// protocol: lines such as "READY=1" sent to the socket in $NOTIFY_SOCKET),
// when one started the server and listens; nothing otherwise.
#include <string>

namespace server {

void TellServiceManager(const std::string& state);

}  // namespace server
