// Dense matrices of doubles and the small linear algebra of the distortion
// fit: normal equations, a Gauss-Jordan solver with full pivoting, and the
// closed-form inverses of perspective and affine maps. Everything works on
// caller-owned arrays; failure is a result, never an error code.
#pragma once

#include <cstdint>

// rows x columns doubles, all 0.0: an array of row pointers. Null when
// memory runs out (nothing is left allocated); 0 rows gives an empty array.
double** AllocMatrix(int32_t rows, int32_t columns);
void FreeMatrix(double** matrix, int32_t rows);

// Adds one observation, terms[0..rank) with one value per vector:
// matrix(i, j) += terms[i] * terms[j], vectors[v][j] += values[v] * terms[j].
// From zero, the sums are the normal equations of the least-squares problem.
void AccumulateNormalEquations(double** matrix, double** vectors, const double* terms, const double* values,
                               int32_t rank, int32_t vectorCount);

// Solves in place: 1 with every vector holding its solution and the matrix
// its inverse; 0 for a singular matrix, a column chosen twice or no memory
// for the work arrays (matrix and vectors are then partly transformed).
int32_t SolveLinearSystem(double** matrix, double** vectors, int32_t rank, int32_t vectorCount);

// Perspective map x' = (c0 x + c1 y + c2) / (c6 x + c7 y + 1),
// y' = (c3 x + c4 y + c5) / (c6 x + c7 y + 1): the eight coefficients of
// its inverse.
void InvertPerspectiveMap(const double c[8], double inverse[8]);
// Affine map x' = c0 x + c1 y + c2, y' = c3 x + c4 y + c5: its inverse.
void InvertAffineMap(const double c[6], double inverse[6]);

// Term n (0..20) of a bivariate polynomial, in the order 1, x, y, xy, x^2,
// y^2, x^3, x^2y, xy^2, y^3, x^4, ..., y^5; 0 for other n.
double PolynomialTerm(int32_t n, double x, double y);
// The companion table: the term with one power of x taken away (the
// exponent factor is not applied); 0 where the term has no x.
double PolynomialTermX(int32_t n, double x, double y);
// Terms of a polynomial of the given order: 3, 4, 6, 10, 15, 21 for 1, 1.5,
// 2, 3, 4, 5 (floor((order + 1)(order + 2) / 2)); 0 below 1, above 5, or
// for an order that is not whole and lies above 1.5.
int32_t PolynomialTermCount(double order);
