// The in-place quicksort of a 0-based list, for Sort and the directory
// listing. The list is reached through an accessor with:
//   bool Before(int a, int b)     entry a sorts before entry b
//   void SetPivot(int m)          keeps entry m as the pivot value
//   bool BeforePivot(int i)       entry i sorts before the pivot
//   bool PivotBefore(int j)       the pivot sorts before entry j
//   void Swap(int a, int b)
// An order that contradicts itself would walk off the range: the sort stops
// with ERR_SORTFUNC before it reads an entry outside it. Not stable.
#pragma once

#include "core/errors/error_codes.h"

template <typename Access>
vcErrorCode QuickSortList(Access& a, int lo, int hi) {
    while (lo < hi) {
        if (a.Before(hi, lo)) a.Swap(hi, lo);
        if (hi - lo == 1) break;
        int m = (lo + hi) / 2;
        if (a.Before(m, lo)) a.Swap(m, lo);
        else if (a.Before(hi, m)) a.Swap(hi, m);
        if (hi - lo == 2) break;
        a.SetPivot(m);
        a.Swap(m, hi - 1);
        int i = lo, j = hi - 1;
        for (;;) {
            while (a.BeforePivot(++i))
                if (i >= hi) return ERR_SORTFUNC;
            while (a.PivotBefore(--j))
                if (j <= lo) return ERR_SORTFUNC;
            if (j < i) break;
            a.Swap(i, j);
        }
        a.Swap(hi - 1, i);
        // The smaller part by recursion keeps the depth logarithmic.
        if (i - lo < hi - i) {
            if (vcErrorCode err = QuickSortList(a, lo, i - 1)) return err;
            lo = i + 1;
        } else {
            if (vcErrorCode err = QuickSortList(a, i + 1, hi)) return err;
            hi = i - 1;
        }
    }
    return 0;
}

// A list of plain values ordered by operator<.
template <typename T>
struct vcPlainListAccess {
    T* v;
    T pivot{};
    bool Before(int x, int y) const { return v[x] < v[y]; }
    void SetPivot(int m) { pivot = v[m]; }
    bool BeforePivot(int i) const { return v[i] < pivot; }
    bool PivotBefore(int j) const { return pivot < v[j]; }
    void Swap(int x, int y) {
        T t = v[x];
        v[x] = v[y];
        v[y] = t;
    }
};
