#pragma once
// Text from outside (addresses, names) made safe to print on a terminal.
#include <string>
#include <string_view>

// Control bytes, C1 controls and bytes that are not UTF-8 become \xHH; a backslash becomes \\.
std::string Printable(std::string_view text);

// The address with the password of its user part shown as ***: http://user:***@host/.
std::string MaskPassword(std::string_view address);

// Printable(MaskPassword(address)).
std::string ShownAddress(std::string_view address);
