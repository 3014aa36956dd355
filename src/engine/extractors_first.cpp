// PLACEHOLDER: replaced by the site-specific recipes.
#include "engine/download_thread.h"

void TDownloadThread::ExtractYouTube() { ExtractGeneric(); }
void TDownloadThread::ExtractGoogle() { ExtractGeneric(); }
void TDownloadThread::ExtractDailyMotion() { ExtractGeneric(); }
void TDownloadThread::ExtractIFilm() { ExtractGeneric(); }
void TDownloadThread::ExtractMySpace() { ExtractGeneric(); }
void TDownloadThread::ExtractBlipTv() { ExtractGeneric(); }
void TDownloadThread::ExtractBreak() { ExtractGeneric(); }
void TDownloadThread::ExtractMetacafe() { ExtractGeneric(); }
void TDownloadThread::ExtractPutFile() { ExtractGeneric(); }
void TDownloadThread::ExtractGrouper() { ExtractGeneric(); }
void TDownloadThread::ExtractClips4US() { ExtractGeneric(); }
std::string TDownloadThread::FixGoogleLink(const std::string& link) { return link; }
