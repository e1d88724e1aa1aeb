#pragma once
// The two settings files in a shared database: one row each, holding exactly
// the bytes the file would hold.
//
// Only store/ uses this header.

#include <optional>
#include <string>

namespace tarven::store::postgres {

// The content of the settings file, none when it was never saved. A server
// that cannot be reached raises a Failure.
std::optional<std::string> readSettingsRow(const std::string& connection, const std::string& fileName);

// Replaces the content in one statement, so that a failure leaves the old
// content whole. A failure raises a Failure.
void writeSettingsRow(const std::string& connection, const std::string& fileName, const std::string& content);

}  // namespace tarven::store::postgres
