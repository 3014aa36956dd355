#pragma once
// A page's text in UTF-8 for the rules that read it as text (the HTML tree builder, the title), and the
// addresses found on a page made fit to send. The scanning rules keep reading the page's own bytes.
#include <string>
#include <string_view>

// The charset a Content-Type value names ("text/html; charset=windows-1251" gives "windows-1251"); empty
// when it names none.
std::string CharsetOfContentType(std::string_view contentType);

// The charset the page declares in its first bytes, by <meta charset> or <meta http-equiv="Content-Type">;
// empty when it declares none.
std::string DeclaredCharset(std::string_view page);

// The page's charset: the answer's (from its Content-Type), else the one the page declares, else UTF-8.
std::string PageCharset(std::string_view page, std::string_view contentType = {});

// text, in charset, as UTF-8. Bytes that are not text in it become U+FFFD; a charset the system does not
// know is read as UTF-8, whose faulty bytes become U+FFFD too.
std::string ToUtf8(std::string_view text, const std::string& charset);

// The page's text as UTF-8, read in PageCharset; without a Content-Type, the one this thread's job last
// noted is used.
std::string PageTextUtf8(std::string_view page, std::string_view contentType = {});

// Notes, for the calling thread, the Content-Type of the page its job read last: the rules that read the
// page further on the job's thread get only its bytes, yet must read them in the charset the answer named.
void NoteAnswerContentType(std::string contentType);

// An address fit to send: bytes beyond ASCII that are not UTF-8 are read in the page's charset first, then
// every byte beyond ASCII is percent-encoded ("vidéo" goes as
// "vid%C3%A9o"). ASCII addresses come back as they are.
std::string AddressToSend(const std::string& address, const std::string& pageCharset);
