// The applet descriptor and the start-up record as the VM registry holds
// them ("applet" and "clargs", light userdata), so any code with a VM state
// reaches them.
#pragma once

struct vcApplet;
struct vcStartup;
struct vcState;

// Stores both records in the registry of L.
void PublishAppletRecords(vcState* L, vcApplet* applet, vcStartup* startup);
// The registry's "applet" of L; with no state the program-wide applet (the
// one the version checks use).
vcApplet* GetAppletDescriptor(vcState* L);
// The registry's "clargs" of L (null with no state or none stored).
vcStartup* GetCommandLineRecord(vcState* L);
