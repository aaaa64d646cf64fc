// The video dump: recording what a display shows into a video file. Only
// the question the transitions ask is here until recording exists.
#pragma once

// 1 while the video dump records; it never does yet.
inline int IsVideoDumpRecording() { return 0; }
