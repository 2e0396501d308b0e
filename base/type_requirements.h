#pragma once
// What the template parameters of the whole program must provide.
//
//   C  - chain coefficient: a signed integer type (int, long). Arithmetic is
//        plain machine arithmetic; persistence reduces it modulo 2.
//   BT - birth time: a signed arithmetic type (int, long, double) that is a
//        strictly ordered map key. -1 is written for "never dies".
//   PS - point coordinate: an arithmetic type (int, long, double).
#include <type_traits>

namespace morsehom {

template <class C>
constexpr bool isCoefficient = std::is_integral<C>::value && std::is_signed<C>::value;

template <class BT>
constexpr bool isBirthTime = std::is_arithmetic<BT>::value && std::is_signed<BT>::value;

template <class PS>
constexpr bool isCoordinate = std::is_arithmetic<PS>::value;

#define MORSEHOM_CHECK_C(C) \
  static_assert(::morsehom::isCoefficient<C>, "coefficients must be a signed integer type")
#define MORSEHOM_CHECK_BT(BT) \
  static_assert(::morsehom::isBirthTime<BT>, "birth times must be a signed arithmetic type")
#define MORSEHOM_CHECK_PS(PS) \
  static_assert(::morsehom::isCoordinate<PS>, "coordinates must be an arithmetic type")

}  // namespace morsehom
