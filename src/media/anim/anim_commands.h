// The anim library's script commands.
#pragma once

struct vcState;

int CmdLoadAnim(vcState* L);          // LoadAnim(id|Nil, file[, colour|options])
int CmdLoadAnimFrame(vcState* L);     // LoadAnimFrame(brush|Nil, frame, file[, colour|options])
int CmdIsAnim(vcState* L);            // IsAnim(file[, {loader, adapter}])
int CmdCreateAnim(vcState* L);        // CreateAnim(id|Nil, brush, w, h, frames, fpr[, x, y])
int CmdCopyAnim(vcState* L);          // CopyAnim(source, dest|Nil)
int CmdGetAnimFrame(vcState* L);      // GetAnimFrame(brush|Nil, frame, anim)
int CmdDisplayAnimFrame(vcState* L);  // DisplayAnimFrame(id, x, y, frame[, options])
int CmdModifyAnimFrames(vcState* L);  // ModifyAnimFrames(id, count[, position])
int CmdSelectAnim(vcState* L);        // SelectAnim(id, frame[, mode, combo])
int CmdScaleAnim(vcState* L);         // ScaleAnim(id, width, height[, smooth])
int CmdSetAnimFrameDelay(vcState* L); // SetAnimFrameDelay(id, frame, ms)
int CmdFreeAnim(vcState* L);          // FreeAnim(id)
int CmdPlayAnim(vcState* L);          // PlayAnim(id[, x, y, speed|options, times])
int CmdPlayAnimDisk(vcState* L);      // PlayAnimDisk(file[, x, y, -, speed, colour, times])
