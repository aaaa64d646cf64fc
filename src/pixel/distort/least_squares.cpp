/*
 * Fits coefficients by least squares through the normal equations, and inverts perspective and
 * affine maps in closed form. The order of calls is AllocMatrix, AccumulateNormalEquations once
 * per equation, SolveLinearSystem, FreeMatrix. The sums are added to matrix and vectors in place,
 * so both must start at zero, and the solve then replaces them by the inverse and the solutions.
 * The polynomial functions give the number and the values of the terms up to order 5.
 */
#include "pixel/distort/least_squares.h"

#include <cmath>
#include <utility>

#include "core/runtime/memory.h"

double** AllocMatrix(int32_t rows, int32_t columns) {
    if (rows < 0 || columns < 0) return nullptr;
    // At least one slot, so that an empty matrix is an array and not a failure.
    auto** matrix = static_cast<double**>(AllocHostMem(sizeof(double*) * size_t(rows > 0 ? rows : 1), 1));
    if (!matrix) return nullptr;
    for (int32_t i = 0; i < rows; ++i) {
        matrix[i] = static_cast<double*>(AllocHostMem(sizeof(double) * size_t(columns > 0 ? columns : 1), 1));
        if (!matrix[i]) {
            FreeMatrix(matrix, i);
            return nullptr;
        }
    }
    return matrix;
}

void FreeMatrix(double** matrix, int32_t rows) {
    if (!matrix) return;
    for (int32_t i = 0; i < rows; ++i) FreeHostMem(matrix[i]);
    FreeHostMem(matrix);
}

// Terms {2, 1} with value 5 add {4, 2} and {2, 1} to the matrix rows and {10, 5} to the vector.
// Equations beyond the number of unknowns just add up, which makes the solution the least squares
// fit.
void AccumulateNormalEquations(double** matrix, double** vectors, const double* terms, const double* values,
                               int32_t rank, int32_t vectorCount) {
    for (int32_t j = 0; j < rank; ++j) {
        for (int32_t i = 0; i < rank; ++i) matrix[i][j] += terms[i] * terms[j];
        for (int32_t v = 0; v < vectorCount; ++v) vectors[v][j] += values[v] * terms[j];
    }
}

namespace {

// The three work arrays of the solver, released on every way out.
struct PivotRecord {
    explicit PivotRecord(int32_t rank) {
        const size_t size = sizeof(int32_t) * size_t(rank > 0 ? rank : 1);
        // Each allocation is tried only if the one before succeeded, so a non-null columns proves
        // all three.
        counts = static_cast<int32_t*>(AllocHostMem(size, 1));
        rows = counts ? static_cast<int32_t*>(AllocHostMem(size, 1)) : nullptr;
        columns = rows ? static_cast<int32_t*>(AllocHostMem(size, 1)) : nullptr;
    }
    ~PivotRecord() {
        FreeHostMem(columns);
        FreeHostMem(rows);
        FreeHostMem(counts);
    }
    PivotRecord(const PivotRecord&) = delete;
    PivotRecord& operator=(const PivotRecord&) = delete;
    int32_t* counts;   // times each column was the pivot column
    int32_t* rows;     // pivot row of each step
    int32_t* columns;  // pivot column of each step
};

}  // namespace

// Gauss-Jordan elimination with full pivoting. For the rows {0, 2}, {4, 0} and the vector {6, 8},
// the pivot 4 comes first, the rows are swapped, and the vector ends as {2, 3}. A return of 0 can
// leave matrix and vectors partly reduced.
int32_t SolveLinearSystem(double** matrix, double** vectors, int32_t rank, int32_t vectorCount) {
    PivotRecord pivots(rank);
    if (!pivots.columns) return 0;
    for (int32_t s = 0; s < rank; ++s) {
        double max = 0.0;
        // A matrix holding NaN may offer no candidate at all.
        int32_t pr = -1, pc = -1;
        for (int32_t j = 0; j < rank; ++j) {
            if (pivots.counts[j] == 1) continue;
            for (int32_t k = 0; k < rank; ++k) {
                if (pivots.counts[k] > 1) return 0;
                if (pivots.counts[k] == 0 && std::fabs(matrix[j][k]) >= max) {
                    max = std::fabs(matrix[j][k]);
                    pr = j;
                    pc = k;
                }
            }
        }
        if (pc < 0) return 0;
        ++pivots.counts[pc];
        if (pr != pc) {
            for (int32_t k = 0; k < rank; ++k) std::swap(matrix[pr][k], matrix[pc][k]);
            for (int32_t v = 0; v < vectorCount; ++v) std::swap(vectors[v][pr], vectors[v][pc]);
        }
        pivots.rows[s] = pr;
        pivots.columns[s] = pc;
        const double p = matrix[pc][pc];
        if (p == 0.0) return 0;
        const double scale = 1.0 / p;
        // The cleared column is reused for the inverse: with the slot at 1 before scaling, a pivot
        // of 4 leaves 0.25 there, and a row with f = 2, zeroed first, gets -0.5.
        matrix[pc][pc] = 1.0;
        for (int32_t k = 0; k < rank; ++k) matrix[pc][k] *= scale;
        for (int32_t v = 0; v < vectorCount; ++v) vectors[v][pc] *= scale;
        for (int32_t j = 0; j < rank; ++j) {
            if (j == pc) continue;
            const double f = matrix[j][pc];
            matrix[j][pc] = 0.0;
            for (int32_t k = 0; k < rank; ++k) matrix[j][k] -= f * matrix[pc][k];
            for (int32_t v = 0; v < vectorCount; ++v) vectors[v][j] -= f * vectors[v][pc];
        }
    }
    // The row swaps left the inverse with its columns permuted; undoing them last to first
    // restores the order. The vectors are already in place.
    for (int32_t s = rank - 1; s >= 0; --s) {
        const int32_t pr = pivots.rows[s], pc = pivots.columns[s];
        if (pr == pc) continue;
        for (int32_t j = 0; j < rank; ++j) std::swap(matrix[j][pr], matrix[j][pc]);
    }
    return 1;
}

void InvertPerspectiveMap(const double c[8], double inverse[8]) {
    // The map's 3x3 matrix has 1 as its ninth element, and dividing by this determinant brings the
    // inverse's ninth back to 1. At zero the results are not finite, and SolvePerspective's
    // bounding box is then refused.
    const double k = 1.0 / (c[0] * c[4] - c[3] * c[1]);
    inverse[0] = (c[4] - c[7] * c[5]) * k;
    inverse[1] = (c[7] * c[2] - c[1]) * k;
    inverse[2] = (c[1] * c[5] - c[4] * c[2]) * k;
    inverse[3] = (c[6] * c[5] - c[3]) * k;
    inverse[4] = (c[0] - c[6] * c[2]) * k;
    inverse[5] = (c[3] * c[2] - c[0] * c[5]) * k;
    inverse[6] = (c[3] * c[7] - c[6] * c[4]) * k;
    inverse[7] = (c[6] * c[1] - c[0] * c[7]) * k;
}

void InvertAffineMap(const double c[6], double inverse[6]) {
    const double k = 1.0 / (c[0] * c[4] - c[1] * c[3]);
    inverse[0] = c[4] * k;
    inverse[1] = -c[1] * k;
    inverse[2] = (c[1] * c[5] - c[2] * c[4]) * k;
    inverse[3] = -c[3] * k;
    inverse[4] = c[0] * k;
    inverse[5] = (c[2] * c[3] - c[0] * c[5]) * k;
}

namespace {

// Powers of x and y of each term, in the polynomial's order.
constexpr int8_t kTermPowers[21][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}, {3, 0},
                                       {2, 1}, {1, 2}, {0, 3}, {4, 0}, {3, 1}, {2, 2}, {1, 3},
                                       {0, 4}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}};

double Monomial(int xPower, int yPower, double x, double y) {
    double value = 1.0;
    for (int i = 0; i < xPower; ++i) value *= x;
    for (int i = 0; i < yPower; ++i) value *= y;
    return value;
}

}  // namespace

double PolynomialTerm(int32_t n, double x, double y) {
    if (n < 0 || n > 20) return 0.0;
    return Monomial(kTermPowers[n][0], kTermPowers[n][1], x, y);
}

double PolynomialTermX(int32_t n, double x, double y) {
    if (n < 0 || n > 20 || kTermPowers[n][0] == 0) return 0.0;
    return Monomial(kTermPowers[n][0] - 1, kTermPowers[n][1], x, y);
}

int32_t PolynomialTermCount(double order) {
    if (!(order >= 1.0 && order <= 5.0)) return 0;  // NaN included
    // Order 1.5 is the bilinear case: 2.5 * 3.5 / 2 = 4.375 gives 4 terms, 1, x, y and xy. Order 2
    // gives 6, order 5 gives 21, and 2.5 is refused.
    if (order != std::floor(order) && order - 1.5 > 1e-6) return 0;
    return static_cast<int32_t>(std::floor((order + 1.0) * (order + 2.0) / 2.0));
}
