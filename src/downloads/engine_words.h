#pragma once
// The engine's texts (engine/error_codes.cpp, engine/job_outcome.*) as the window shows them: in the user's
// language. The engine itself and zelvo-get keep them in English.
#include <QString>
#include <string>

// The catalogue's words for an engine text; lines after the first (a file's folder, the system's reason)
// are no words of ours and stay as they are.
QString EngineWords(const std::string& text);

// A text that begins with the engine's words `head` and goes on with a detail: the words in the user's
// language, the detail too when it is one of the engine's own (a hint), else as it is (": reason").
// A text that does not begin with `head` is looked up whole.
QString EngineWords(const std::string& text, const std::string& head);

// A site's name as the Get From column and the Add dialog show it: the catalogue's names are proper names
// and stay, only the word for no known site is the user's.
QString SiteWords(const std::string& siteName);
