// Adapter registry: one ordered list of plugins per loader or adapter
// capability. The file-stream, directory and loader layers walk these lists
// in order; each plugin keeps one flags word per capability that tells the
// walkers how to treat it.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcFileStream;
struct vcDirStream;

struct vcAdapterNode {
    vcAdapterNode* next;
    vcPluginInfo* info;  // null: unregistered during a walk, freed after it
};

// Flag bits that the core reads.
enum : uint32_t {
    FILEADAPTER_VIRTUALFILES = 0x1,  // also serves linked and memory files
    FILEADAPTER_REQUIRED = 0x2,      // only once the applet required the plugin
    DIRADAPTER_REQUIRED = 0x1,
};

// The head of a capability's list: PLUGINCAPS_IMAGE, _ANIM, _SOUND, _VIDEO,
// _FILEADAPTER, _DIRADAPTER, _NETWORKADAPTER; null for any other bit.
vcAdapterNode** GetLoaderList(uint32_t capability);

// AppendAdapterNode on the capability's list; ERR_WRONGUSAGE for a bit
// without a list.
vcErrorCode RegisterAdapter(vcPluginInfo* info, uint32_t capability);
// Appends a node (no duplicate test); ERR_OLDAPPLET with "6.0" in the
// message buffer for applets compiled before 6.0, ERR_MEM.
vcErrorCode AppendAdapterNode(vcAdapterNode** head, vcPluginInfo* info);
// Removes every node of the plugin from the capability's list. During a
// walk the nodes are only marked and go when the last walk ends.
void UnregisterAdapter(vcPluginInfo* info, uint32_t capability);
// Takes the plugin out of every list it stands in (a plugin that goes).
void UnregisterAdapterEverywhere(const vcPluginInfo* info);

// Walks a capability's list in order. Callbacks made during the walk may
// register and unregister plugins (also the one just called): no node is
// freed while a walk is under way, and unregistered plugins are passed by.
class vcAdapterWalk {
public:
    explicit vcAdapterWalk(uint32_t capability);
    ~vcAdapterWalk();
    vcAdapterWalk(const vcAdapterWalk&) = delete;
    vcAdapterWalk& operator=(const vcAdapterWalk&) = delete;
    // The next listed plugin, or null at the end.
    vcPluginInfo* Next();

private:
    vcAdapterNode* next_;
};
// Stores the flags in the capability's word; other bits are ignored.
vcErrorCode SetAdapterFlags(vcPluginInfo* info, uint32_t capability, uint32_t flags);
// The capability's flags word of the plugin (0 for a bit without one).
uint32_t GetAdapterFlags(const vcPluginInfo* info, uint32_t capability);

// Module name of the adapter serving the stream; null for memory and host
// files.
const char* GetFileAdapterName(const vcFileStream* stream);
// The directory adapter's name, else the recognising file adapter's, else null.
const char* GetDirAdapterName(const vcDirStream* stream);
// The adapter flags word that the adapter wrote at open time.
uint32_t GetFileStreamFlags(const vcFileStream* stream);
// 1 when the stream allows no random access (adapter flag 0x2).
int IsStreamFile(const vcFileStream* stream);

// Frees all lists and clears their heads (shutdown, tests).
void FreeAdapterLists();
