// The audio requests of the command dispatcher: not served yet.
#include "cNetServerCmdChannel.h"

// Gives the audio, HD item and HD reference requests of the dispatcher empty bodies, so a request
// routed to one of them returns at once with its two text arguments unread, no reply sent and no
// state changed.
void cNetServerCmdChannel::onGetAudio(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onDeleteHDItem(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onNewAudio(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onIsHDRefValid(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onGetHDModified(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onGetHDReference(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onCancelCompress(const std::string&, const std::string&) {}
void cNetServerCmdChannel::onGetHDItemNotes(const std::string&, const std::string&) {}
