#pragma once

#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGeneral.h"
#include "platform/playout/PlayoutLogging.h"

// The playout system's one playout object. The program holds it three times, as PlayoutGeneral,
// PlayoutAudio and PlayoutLogging; each view keeps its own DebugLevel.
class PlayoutInterface final : public PlayoutGeneral, public PlayoutAudio, public PlayoutLogging {
protected:
    std::shared_ptr<TavonaLibraries> library() const override { return PlayoutGeneral::Library(); }
};
