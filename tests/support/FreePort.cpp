/*
 * Offers ports to a listen callback until one is accepted, starting at a process-dependent port
 * from 20000 to 49999 and moving on in steps of 17.
 */
#include "tests/support/FreePort.h"

#include <unistd.h>

uint16_t listenOnFreePort(const std::function<bool(int32_t)>& listen) {
    const int32_t start = 20000 + static_cast<int32_t>(::getpid() * 13 % 30000);
    for (int32_t tries = 0, port = start; tries < 3000; ++tries, port += 17) {
        if (port >= 65000) {
            // Past the top, 65010 becomes 40010.
            port = 20000 + port % 45000;
        }
        if (listen(port)) {
            return static_cast<uint16_t>(port);
        }
    }
    return 0;
}
