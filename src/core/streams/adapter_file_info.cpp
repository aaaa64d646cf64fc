/*
 * Fills vcFileInfo either from an adapter plugin's record or with the fixed values of a virtual
 * file, in both cases turning broken-down date fields into seconds since 1970.
 */
#include "core/streams/adapter_file_info.h"

#include <cstring>
#include <ctime>

#include "core/host/host_stat.h"
#include "core/text/strings_bounded.h"

namespace {

int64_t DateToTimeValue(const vcAdapterDate& date) {
    vcTimeFields fields = {date.fields[0], date.fields[1], date.fields[2],
                           date.fields[3], date.fields[4], date.fields[5]};
    time_t value = 0;
    if (!FieldsToTimeValue(&fields, &value, 0)) return 0;
    return static_cast<int64_t>(value);
}

}  // namespace

void ConvertAdapterFileInfo(const vcAdapterFileInfo* record, vcFileInfo* info) {
    info->isDirectory = record->type == 1 ? 1 : 0;
    // Widening before the shift keeps the high word's bits: sizeHigh 1 and sizeLow 5 give
    // 4294967301.
    info->size = static_cast<int64_t>((static_cast<uint64_t>(record->sizeHigh) << 32) | record->sizeLow);
    info->protection = record->protection;
    CopyStringBounded(info->comment, sizeof(info->comment), record->comment ? record->comment : "");
    info->accessTime = DateToTimeValue(record->accessDate);
    info->modifyTime = DateToTimeValue(record->modifyDate);
    info->passThrough[0] = record->passThrough[0];
    info->passThrough[1] = record->passThrough[1];
    // Only the pointer is taken, so path is good no longer than the adapter's string.
    info->path = record->name;
}

// Leaves path and passThrough alone; ExamineDirStream clears the record first and sets path
// afterwards.
void InitVirtualFileInfo(vcFileInfo* info, int isDirectory, int64_t size) {
    info->isDirectory = isDirectory ? 1 : 0;
    info->size = size;
    info->protection = VIRTUALFILE_PROTECTION;
    info->comment[0] = 0;
    // The fixed date of every virtual file.
    vcTimeFields fields = {0, 30, 10, 4, 10, 2002};
    time_t value = 0;
    FieldsToTimeValue(&fields, &value, 0);
    info->accessTime = info->modifyTime = info->changeTime = static_cast<int64_t>(value);
}
