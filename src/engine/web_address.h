#pragma once
// Addresses found on pages and in playlists: resolved with libcurl's URL parser, and told apart by scheme.
#include <string>
#include <string_view>

// reference resolved against base, an absolute address (when base is empty or unusable, only an absolute
// reference resolves). HTML white space around the reference is ignored and characters an address cannot
// hold are percent-encoded. Any scheme resolves, so that callers can refuse it; empty when nothing does.
std::string ResolveAddress(std::string_view base, std::string_view reference);

// Whether an address is http or https (any other scheme is refused).
bool IsWebAddress(std::string_view address);

// The address without user name, password and fragment, as browsers send it as a Referer and as it may be
// shown to others. Empty for an address that cannot be read as one.
std::string RefererOf(const std::string& address);

// Whether the address holds a user name or a password.
bool HasCredentials(const std::string& address);
