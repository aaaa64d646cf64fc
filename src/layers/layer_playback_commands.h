// The media behind a layer: playback of the video a VIDEO layer shows, and
// the frames of the anim an anim layer shows (changed in the layer's own
// copy, never in the script's anim).
#pragma once

struct vcState;

int CmdPlayLayer(vcState* L);
int CmdStopLayer(vcState* L);
int CmdPauseLayer(vcState* L);
int CmdResumeLayer(vcState* L);
int CmdSeekLayer(vcState* L);
int CmdSetLayerVolume(vcState* L);
int CmdModifyLayerFrames(vcState* L);
