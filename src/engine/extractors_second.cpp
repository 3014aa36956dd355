// PLACEHOLDER: replaced by the site-specific recipes.
#include "engine/download_thread.h"

void TDownloadThread::ExtractMilkAndCookies() { ExtractGeneric(); }
void TDownloadThread::ExtractStupidVideos() { ExtractGeneric(); }
void TDownloadThread::ExtractRevision3() { ExtractGeneric(); }
void TDownloadThread::ExtractImeem() { ExtractGeneric(); }
void TDownloadThread::ExtractFugly() { ExtractGeneric(); }
void TDownloadThread::ExtractBroadCaster() { ExtractGeneric(); }
void TDownloadThread::ExtractDiscloseTV() { ExtractGeneric(); }
void TDownloadThread::ExtractGodTube() { ExtractGeneric(); }
void TDownloadThread::ExtractJibJab() { ExtractGeneric(); }
void TDownloadThread::ExtractBolt() { ExtractGeneric(); }
void TDownloadThread::ExtractJubito() { ExtractGeneric(); }
void TDownloadThread::ExtractLiveVideo() { ExtractGeneric(); }
void TDownloadThread::ExtractPeekVid() { ExtractGeneric(); }
void TDownloadThread::ExtractShoutFile() { ExtractGeneric(); }
void TDownloadThread::ExtractSmog() { ExtractGeneric(); }
