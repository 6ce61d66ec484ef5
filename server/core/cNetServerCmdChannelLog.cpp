// The log requests of the command dispatcher: not served yet.
#include "cNetServerCmdChannel.h"

// Gives the log, restore and remaining HD item requests of the dispatcher empty bodies: the calls
// resolve and return at once, but the two text arguments go unread, nothing is sent back to the
// client and no log or item is touched.
void cNetServerCmdChannel::onGetLogSection(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onSendLogEntry(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onDeleteRestoreItem(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onMoveLogItem(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onConvertItemToVoiceLink(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onDeleteRestoreHour(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onChangeHourMode(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onAddHDItem(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onAddHDOrDBItem(const std::string&, const std::string&) {}
