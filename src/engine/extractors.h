/*
 * Declares one free function per site, all with the same signature, so that a catalogue row's kind
 * can be turned into a function and run on a job. An extractor takes its page address from the job
 * and reports its stream or its error there, and returns nothing.
 */
#pragma once
// The site extractors, and the table that says which one serves a catalogue row's kind.
#include <string>

#include "engine/extractor_host.h"
#include "sites/catalogue.h"

using ExtractorFunction = void (*)(ExtractorHost& job);

// The extractor of a kind; the generic one for a kind without a row.
ExtractorFunction ExtractorFor(ExtractorKind kind);
// ExtractGoogle comes back through here for the page its link leads to, after storing that link as
// the job's page address. It never passes Google's own kind, so that dispatch does not loop.
void RunExtractor(ExtractorKind kind, ExtractorHost& job);

void ExtractGeneric(ExtractorHost& job);
void ExtractYouTube(ExtractorHost& job);
void ExtractGoogle(ExtractorHost& job);
void ExtractDailyMotion(ExtractorHost& job);
void ExtractIFilm(ExtractorHost& job);
// Builds the address from the id in the page address, without fetching a page: id 123456789 gives
// the path "/0012345/98/76/123456789.flv".
void ExtractMySpace(ExtractorHost& job);
void ExtractBlipTv(ExtractorHost& job);
void ExtractBreak(ExtractorHost& job);
void ExtractMetacafe(ExtractorHost& job);
void ExtractPutFile(ExtractorHost& job);
void ExtractGrouper(ExtractorHost& job);
void ExtractClips4US(ExtractorHost& job);
void ExtractMilkAndCookies(ExtractorHost& job);
void ExtractStupidVideos(ExtractorHost& job);
void ExtractRevision3(ExtractorHost& job);
void ExtractImeem(ExtractorHost& job);
void ExtractFugly(ExtractorHost& job);
void ExtractBroadCaster(ExtractorHost& job);
void ExtractDiscloseTV(ExtractorHost& job);
void ExtractGodTube(ExtractorHost& job);
void ExtractJibJab(ExtractorHost& job);
void ExtractBolt(ExtractorHost& job);
void ExtractJubito(ExtractorHost& job);
void ExtractLiveVideo(ExtractorHost& job);
void ExtractPeekVid(ExtractorHost& job);
void ExtractShoutFile(ExtractorHost& job);
void ExtractSmog(ExtractorHost& job);
void ExtractStopDesi(ExtractorHost& job);
void ExtractVideoRigolo(ExtractorHost& job);
void ExtractVidiLife(ExtractorHost& job);
void ExtractTed(ExtractorHost& job);
void ExtractXPock(ExtractorHost& job);
void ExtractClipStop(ExtractorHost& job);
void ExtractArchive(ExtractorHost& job);
void ExtractStickam(ExtractorHost& job);
void ExtractRuTube(ExtractorHost& job);
void ExtractKillSomeTime(ExtractorHost& job);
void ExtractWildKO(ExtractorHost& job);
void ExtractFunnyHub(ExtractorHost& job);
void ExtractDailyHaHa(ExtractorHost& job);
void ExtractPSFights(ExtractorHost& job);
void ExtractDudeHelp(ExtractorHost& job);

// A Google play page's link turned into its file address.
std::string FixGoogleLink(const std::string& link);
