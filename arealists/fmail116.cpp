/*
 * Reads the newest FMail generation by passing its layout to the shared reader.
 */
#include "arealists/fmail.h"
#include "arealists/importer.h"

void area_importer::read_fmail_116(std::string_view options, const std::string& dir) {
    read_fmail_layout(*this, options, dir, kFmail116);
}
