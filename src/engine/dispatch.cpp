#include "engine/download_thread.h"

namespace {

using Extractor = void (TDownloadThread::*)();

Extractor ExtractorFor(ExtractorKind kind) {
  using E = ExtractorKind;
  using T = TDownloadThread;
  switch (kind) {
    case E::Generic: return &T::ExtractGeneric;
    case E::YouTube: return &T::ExtractYouTube;
    case E::Google: return &T::ExtractGoogle;
    case E::DailyMotion: return &T::ExtractDailyMotion;
    case E::IFilm: return &T::ExtractIFilm;
    case E::MySpace: return &T::ExtractMySpace;
    case E::BlipTv: return &T::ExtractBlipTv;
    case E::Break: return &T::ExtractBreak;
    case E::Metacafe: return &T::ExtractMetacafe;
    case E::PutFile: return &T::ExtractPutFile;
    case E::Grouper: return &T::ExtractGrouper;
    case E::Clips4US: return &T::ExtractClips4US;
    case E::MilkAndCookies: return &T::ExtractMilkAndCookies;
    case E::StupidVideos: return &T::ExtractStupidVideos;
    case E::Revision3: return &T::ExtractRevision3;
    case E::Imeem: return &T::ExtractImeem;
    case E::Fugly: return &T::ExtractFugly;
    case E::BroadCaster: return &T::ExtractBroadCaster;
    case E::DiscloseTV: return &T::ExtractDiscloseTV;
    case E::GodTube: return &T::ExtractGodTube;
    case E::JibJab: return &T::ExtractJibJab;
    case E::Bolt: return &T::ExtractBolt;
    case E::Jubito: return &T::ExtractJubito;
    case E::LiveVideo: return &T::ExtractLiveVideo;
    case E::PeekVid: return &T::ExtractPeekVid;
    case E::ShoutFile: return &T::ExtractShoutFile;
    case E::Smog: return &T::ExtractSmog;
    case E::StopDesi: return &T::ExtractStopDesi;
    case E::VideoRigolo: return &T::ExtractVideoRigolo;
    case E::VidiLife: return &T::ExtractVidiLife;
    case E::Ted: return &T::ExtractTed;
    case E::XPock: return &T::ExtractXPock;
    case E::ClipStop: return &T::ExtractClipStop;
    case E::Archive: return &T::ExtractArchive;
    case E::Stickam: return &T::ExtractStickam;
    case E::RuTube: return &T::ExtractRuTube;
    case E::KillSomeTime: return &T::ExtractKillSomeTime;
    case E::WildKO: return &T::ExtractWildKO;
    case E::FunnyHub: return &T::ExtractFunnyHub;
    case E::DailyHaHa: return &T::ExtractDailyHaHa;
    case E::PSFights: return &T::ExtractPSFights;
    case E::DudeHelp: return &T::ExtractDudeHelp;
  }
  return &T::ExtractGeneric;
}

}  // namespace

void TDownloadThread::Dispatch(ExtractorKind kind) { (this->*ExtractorFor(kind))(); }
