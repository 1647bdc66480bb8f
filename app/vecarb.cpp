/*
 * Empties the caller's vector and reports zero copies, whatever the message.
 */
#include "vecarb.h"

#include "vemsgs.h"

std::size_t CarbonCopy(MessageRecord&, std::vector<std::unique_ptr<MessageRecord>>& copies) {
    copies.clear();
    return 0;
}
