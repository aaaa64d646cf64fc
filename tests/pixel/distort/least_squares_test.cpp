// The small linear algebra behind the perspective fit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/runtime/memory.h"
#include "pixel/distort/least_squares.h"

namespace {

// A matrix filled from rows, released at the end of the scope.
struct Matrix {
    // Without rows the matrix stays as AllocMatrix left it. Given rows need n entries each and
    // must not outnumber n, as the copy checks neither.
    Matrix(int32_t n, const std::vector<std::vector<double>>& rows) : rank(n), m(AllocMatrix(n, n)) {
        for (int32_t i = 0; i < int32_t(rows.size()); ++i)
            for (int32_t j = 0; j < n; ++j) m[i][j] = rows[size_t(i)][size_t(j)];
    }
    // The double** carries no row count, so the rank is kept for the release. Copying a Matrix
    // would free its rows twice.
    ~Matrix() { FreeMatrix(m, rank); }
    int32_t rank;
    double** m;
};

TEST(LeastSquares, MatricesStartAtZeroAndFailWhole) {
    Matrix a(3, {});
    ASSERT_NE(a.m, nullptr);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(a.m[i][j], 0.0);
    // A matrix without rows is still non-null, so null keeps meaning that memory ran out.
    double** empty = AllocMatrix(0, 5);
    EXPECT_NE(empty, nullptr);
    FreeMatrix(empty, 0);
    // The array, then each row: any of them failing leaves nothing behind.
    for (int n = 1; n <= 4; ++n) {
        // A 3 x 3 matrix takes 1 + 3 = 4 allocations, hence the loop to 4.
        FailHostAllocationAt(n);
        EXPECT_EQ(AllocMatrix(3, 3), nullptr) << n;
        FailHostAllocationAt(0);
    }
}

TEST(LeastSquares, SolvesInPlaceAndInverts) {
    // 2x + y = 5, x + 3y = 10 -> x = 1, y = 3; inverse of [[2,1],[1,3]] is [[3,-1],[-1,2]] / 5.
    Matrix a(2, {{2, 1}, {1, 3}});
    // c is the first unit vector, so its solution is the first column of the inverse, (0.6, -0.2).
    // Both vectors are overwritten by their solutions, and the matrix by its inverse.
    double b[2] = {5, 10}, c[2] = {1, 0};
    double* vectors[2] = {b, c};
    ASSERT_EQ(SolveLinearSystem(a.m, vectors, 2, 2), 1);
    EXPECT_NEAR(b[0], 1, 1e-12);
    EXPECT_NEAR(b[1], 3, 1e-12);
    EXPECT_NEAR(c[0], 0.6, 1e-12);
    EXPECT_NEAR(c[1], -0.2, 1e-12);
    const double inverse[2][2] = {{0.6, -0.2}, {-0.2, 0.4}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(a.m[i][j], inverse[i][j], 1e-12);

    // Pivoting exchanges rows: a zero in the first diagonal entry is no obstacle.
    Matrix p(3, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
    // The rows read y = 7, z = 8, x = 9, so the solution in the order x, y, z is 9, 7, 8; one left
    // in pivot order would fail.
    double v[3] = {7, 8, 9};
    double* pv[1] = {v};
    ASSERT_EQ(SolveLinearSystem(p.m, pv, 3, 1), 1);
    EXPECT_DOUBLE_EQ(v[0], 9);
    EXPECT_DOUBLE_EQ(v[1], 7);
    EXPECT_DOUBLE_EQ(v[2], 8);
}

TEST(LeastSquares, IdentityZeroAndSingular) {
    Matrix id(3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    double v[3] = {4, -5, 6};
    double* vectors[1] = {v};
    ASSERT_EQ(SolveLinearSystem(id.m, vectors, 3, 1), 1);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], -5);
    EXPECT_EQ(v[2], 6);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(id.m[i][j], i == j ? 1.0 : 0.0);

    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows;
    };
    // These must all return 0: no non-zero pivot, a second row that elimination cancels against
    // the first, and NaN entries, which must not pass for a solution.
    const Case failing[] = {
        {"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"equal rows", {{1, 2, 3}, {1, 2, 3}, {0, 0, 1}}},
        {"NaN", {{NAN, NAN, NAN}, {NAN, NAN, NAN}, {NAN, NAN, NAN}}},
    };
    for (const Case& c : failing) {
        Matrix m(3, c.rows);
        double w[3] = {1, 2, 3};
        double* wv[1] = {w};
        EXPECT_EQ(SolveLinearSystem(m.m, wv, 3, 1), 0) << c.name;
    }
    // No memory for the work arrays.
    for (int n = 1; n <= 3; ++n) {
        // The matrix is built before the failure is armed, so the count falls on the solver's own
        // allocations. A caller gets the same 0 as for a singular matrix.
        Matrix m(2, {{1, 0}, {0, 1}});
        FailHostAllocationAt(n);
        EXPECT_EQ(SolveLinearSystem(m.m, vectors, 2, 1), 0) << n;
        FailHostAllocationAt(0);
    }
}

TEST(LeastSquares, NormalEquationsFitALine) {
    // Points on y = 2x + 1 plus symmetric noise: the fit gives the line.
    double** m = AllocMatrix(2, 2);
    // Matrix and right side are running sums and must start at zero.
    double sol[2] = {0, 0};
    double* vectors[1] = {sol};
    const double xs[] = {0, 1, 2, 3, 4};
    const double noise[] = {0.1, -0.1, 0, 0.1, -0.1};
    for (int i = 0; i < 5; ++i) {
        const double terms[2] = {xs[i], 1};
        const double value = 2 * xs[i] + 1 + noise[i];
        AccumulateNormalEquations(m, vectors, terms, &value, 2, 1);
    }
    // Normal equations before solving: sum x^2 = 30, sum x = 10, n = 5.
    EXPECT_DOUBLE_EQ(m[0][0], 30);
    EXPECT_DOUBLE_EQ(m[0][1], 10);
    EXPECT_DOUBLE_EQ(m[1][1], 5);
    ASSERT_EQ(SolveLinearSystem(m, vectors, 2, 1), 1);
    // The right side sums to 69.8 and 25, so the slope is (5 * 69.8 - 10 * 25) / 50 = 1.98 and the
    // intercept (30 * 25 - 10 * 69.8) / 50 = 1.04.
    EXPECT_NEAR(sol[0], 2.0, 0.05);
    EXPECT_NEAR(sol[1], 1.0, 0.1);
    FreeMatrix(m, 2);
    AccumulateNormalEquations(nullptr, nullptr, nullptr, nullptr, 0, 1);  // rank 0 touches nothing
}

TEST(LeastSquares, InverseMapsUndoTheirMaps) {
    // Eight coefficients are enough because the constant of the denominator is fixed at 1, in the
    // map and in its inverse alike.
    const double perspective[8] = {1.2, 0.1, 3, -0.2, 0.9, -4, 0.001, 0.002};
    double inverse[8];
    InvertPerspectiveMap(perspective, inverse);
    const double affine[6] = {2, 0.5, 3, -1, 1.5, 7};
    double affineInverse[6];
    InvertAffineMap(affine, affineInverse);
    const double points[][2] = {{0, 0}, {10, 20}, {-7, 3.5}, {100, -50}};
    for (const auto& p : points) {
        // The denominator must not be 0 at a test point. For (10, 20) it is 0.01 + 0.04 + 1 =
        // 1.05, giving x = 17 / 1.05 and y = 12 / 1.05.
        const double t = perspective[6] * p[0] + perspective[7] * p[1] + 1;
        const double x = (perspective[0] * p[0] + perspective[1] * p[1] + perspective[2]) / t;
        const double y = (perspective[3] * p[0] + perspective[4] * p[1] + perspective[5]) / t;
        const double s = inverse[6] * x + inverse[7] * y + 1;
        EXPECT_NEAR((inverse[0] * x + inverse[1] * y + inverse[2]) / s, p[0], 1e-9);
        EXPECT_NEAR((inverse[3] * x + inverse[4] * y + inverse[5]) / s, p[1], 1e-9);

        const double ax = affine[0] * p[0] + affine[1] * p[1] + affine[2];
        const double ay = affine[3] * p[0] + affine[4] * p[1] + affine[5];
        EXPECT_NEAR(affineInverse[0] * ax + affineInverse[1] * ay + affineInverse[2], p[0], 1e-9);
        EXPECT_NEAR(affineInverse[3] * ax + affineInverse[4] * ay + affineInverse[5], p[1], 1e-9);
    }
}

TEST(LeastSquares, PolynomialTerms) {
    const double x = 2, y = 3;
    // 1, x, y, xy, x^2, y^2, x^3, x^2y, xy^2, y^3, x^4, x^3y, x^2y^2, xy^3, y^4, x^5, x^4y, x^3y^2, x^2y^3, xy^4, y^5
    const double terms[21] = {1, 2, 3, 6, 4, 9, 8, 12, 18, 27, 16, 24, 36, 54, 81, 32, 48, 72, 108, 162, 243};
    // One power of x taken away, no exponent factor; 0 without x.
    const double termsX[21] = {0, 1, 0, 3, 2, 0, 4, 6, 9, 0, 8, 12, 18, 27, 0, 16, 24, 36, 54, 81, 0};
    for (int n = 0; n < 21; ++n) {
        EXPECT_EQ(PolynomialTerm(n, x, y), terms[n]) << n;
        EXPECT_EQ(PolynomialTermX(n, x, y), termsX[n]) << n;
    }
    EXPECT_EQ(PolynomialTerm(21, x, y), 0);
    EXPECT_EQ(PolynomialTerm(-1, x, y), 0);
    EXPECT_EQ(PolynomialTermX(21, x, y), 0);

    struct Case {
        double order;
        int32_t count;
    };
    // Whole orders n from 1 to 5 have (n + 1)(n + 2) / 2 terms, so 2 gives 6. Order 1.5 is the
    // bilinear set 1, x, y, xy. 1.2 counts as order 1, while 1.7, 2.5 and 5.0000001 give 0, the
    // answer for an unusable order.
    const Case cases[] = {{1, 3},   {1.2, 3}, {1.5, 4}, {1.7, 0},  {2, 6},   {3, 10},
                          {4, 15},  {5, 21},  {0.5, 0}, {6, 0},    {0, 0},   {-1, 0},
                          {2.5, 0}, {5.0000001, 0},     {NAN, 0},  {INFINITY, 0}};
    for (const Case& c : cases) EXPECT_EQ(PolynomialTermCount(c.order), c.count) << c.order;
}

}  // namespace
