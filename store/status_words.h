#pragma once
// The record manager's statuses in words, for the reports that name a file
// and why it failed: a number alone tells a user nothing.
//
// Other folders may use everything here.

#include <cstdint>
#include <string>

namespace tarven::store {

// "not found", "damaged or not a keyed file of this program", "permission
// denied", "in use by another program" ...; "status N" for a status that
// has no words here.
std::string statusInWords(std::int16_t status);

}  // namespace tarven::store
