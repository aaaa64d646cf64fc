// The script commands of the "video" library.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

// Refusals of commands that show a video on the current display while its
// output goes to a brush, anim frame, mask or alpha channel.
vcErrorCode CheckVideoTarget();

int CmdOpenVideo(vcState* L);
int CmdCloseVideo(vcState* L);
int CmdPlayVideo(vcState* L);
int CmdStopVideo(vcState* L);
int CmdPauseVideo(vcState* L);
int CmdResumeVideo(vcState* L);
int CmdSeekVideo(vcState* L);
int CmdIsVideo(vcState* L);
int CmdSetVideoSize(vcState* L);
int CmdSetVideoPosition(vcState* L);
int CmdSetVideoVolume(vcState* L);
int CmdIsVideoPlaying(vcState* L);
int CmdForceVideoMode(vcState* L);
int CmdForceVideoDriver(vcState* L);
int CmdGetVideoFrame(vcState* L);
int CmdDumpVideo(vcState* L);
int CmdDisplayVideoFrame(vcState* L);
