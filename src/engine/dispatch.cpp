// The extractor table: one row per kind of the catalogue. A new site is a catalogue row and, when no
// existing extractor serves it, a row here.
#include <array>
#include <utility>

#include "engine/extractors.h"

namespace {

using E = ExtractorKind;

// The row count is part of the type: one row too many does not compile, while one too few would
// leave an entry with a null function, so the number changes together with the rows.
constexpr std::array<std::pair<ExtractorKind, ExtractorFunction>, 42> kExtractors{{
    {E::Generic, ExtractGeneric},
    {E::YouTube, ExtractYouTube},
    {E::Google, ExtractGoogle},
    {E::DailyMotion, ExtractDailyMotion},
    {E::IFilm, ExtractIFilm},
    {E::MySpace, ExtractMySpace},
    {E::BlipTv, ExtractBlipTv},
    {E::Break, ExtractBreak},
    {E::Metacafe, ExtractMetacafe},
    {E::PutFile, ExtractPutFile},
    {E::Grouper, ExtractGrouper},
    {E::Clips4US, ExtractClips4US},
    {E::MilkAndCookies, ExtractMilkAndCookies},
    {E::StupidVideos, ExtractStupidVideos},
    {E::Revision3, ExtractRevision3},
    {E::Imeem, ExtractImeem},
    {E::Fugly, ExtractFugly},
    {E::BroadCaster, ExtractBroadCaster},
    {E::DiscloseTV, ExtractDiscloseTV},
    {E::GodTube, ExtractGodTube},
    {E::JibJab, ExtractJibJab},
    {E::Bolt, ExtractBolt},
    {E::Jubito, ExtractJubito},
    {E::LiveVideo, ExtractLiveVideo},
    {E::PeekVid, ExtractPeekVid},
    {E::ShoutFile, ExtractShoutFile},
    {E::Smog, ExtractSmog},
    {E::StopDesi, ExtractStopDesi},
    {E::VideoRigolo, ExtractVideoRigolo},
    {E::VidiLife, ExtractVidiLife},
    {E::Ted, ExtractTed},
    {E::XPock, ExtractXPock},
    {E::ClipStop, ExtractClipStop},
    {E::Archive, ExtractArchive},
    {E::Stickam, ExtractStickam},
    {E::RuTube, ExtractRuTube},
    {E::KillSomeTime, ExtractKillSomeTime},
    {E::WildKO, ExtractWildKO},
    {E::FunnyHub, ExtractFunnyHub},
    {E::DailyHaHa, ExtractDailyHaHa},
    {E::PSFights, ExtractPSFights},
    {E::DudeHelp, ExtractDudeHelp},
}};

}  // namespace

// Takes the first row that matches, so a second row for the same kind would never be reached. A
// kind without a row gets the generic extractor instead of null, which lets the result be called
// unchecked.
ExtractorFunction ExtractorFor(ExtractorKind kind) {
  for (const auto& [k, extract] : kExtractors)
    if (k == kind) return extract;
  return ExtractGeneric;
}

// Runs the extractor on the calling thread and lets its exceptions pass; TDownloadThread::RunBody
// counts on that to catch JobAborted.
void RunExtractor(ExtractorKind kind, ExtractorHost& job) { ExtractorFor(kind)(job); }
