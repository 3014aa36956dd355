// PLACEHOLDER: replaced by the site-specific recipes.
#include "engine/download_thread.h"

void TDownloadThread::ExtractStopDesi() { ExtractGeneric(); }
void TDownloadThread::ExtractVideoRigolo() { ExtractGeneric(); }
void TDownloadThread::ExtractVidiLife() { ExtractGeneric(); }
void TDownloadThread::ExtractTed() { ExtractGeneric(); }
void TDownloadThread::ExtractXPock() { ExtractGeneric(); }
void TDownloadThread::ExtractClipStop() { ExtractGeneric(); }
void TDownloadThread::ExtractArchive() { ExtractGeneric(); }
void TDownloadThread::ExtractStickam() { ExtractGeneric(); }
void TDownloadThread::ExtractRuTube() { ExtractGeneric(); }
void TDownloadThread::ExtractKillSomeTime() { ExtractGeneric(); }
void TDownloadThread::ExtractWildKO() { ExtractGeneric(); }
void TDownloadThread::ExtractFunnyHub() { ExtractGeneric(); }
void TDownloadThread::ExtractDailyHaHa() { ExtractGeneric(); }
void TDownloadThread::ExtractPSFights() { ExtractGeneric(); }
void TDownloadThread::ExtractDudeHelp() { ExtractGeneric(); }
