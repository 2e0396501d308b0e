// morsehom._core: the public library for Python. Arrays are borrowed where
// their layout and dtype allow (the Python layer converts the rest), the
// computation runs on a thread of its own with the GIL released, and the
// calling thread watches for Ctrl-C, which sets the flag the computation
// checks.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <morsehom/morsehom.h>

namespace py = pybind11;
namespace mh = morsehom::api;

namespace {

// The computation on a worker thread; the caller, without the GIL, wakes
// every 50 ms to let Python's signal handlers run (they run only on the main
// thread, with the GIL). A KeyboardInterrupt stops the worker at its next
// check and is raised here.
template <class F>
mh::Result computed(mh::Options& o, F&& f) {
  // The worker is joined before this frame ends, so the flag outlives its last read. The address
  // stays in o afterwards, so each computation needs an Options of its own, as the bindings below
  // build.
  std::atomic<bool> stop{false};
  o.interrupt = &stop;
  mh::Result out;
  // Carries the worker's exception out of the block without the GIL: it is rethrown only once the
  // GIL is held again, since its translation sets a Python error.
  std::exception_ptr failure;
  bool interrupted = false;
  // Declared outside the block below because a py::error_already_set owns Python references and
  // must be destroyed with the GIL held.
  std::unique_ptr<py::error_already_set> pending;
  {
    // From here to the end of the block no Python object may be touched, except under the acquire
    // in the loop.
    py::gil_scoped_release release;
    // The task stores whatever f throws in the future, so an exception cannot leave the thread and
    // end the process. Only the worker writes `out`, and it is read here after the join.
    std::packaged_task<void()> task([&] { out = f(); });
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    // The wait ends as soon as the result is ready; 50 ms is the longest pause between two signal
    // checks, not a delay added to short computations.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      py::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() != 0) {
        // Must run under this acquire: the constructor also clears Python's error indicator, so
        // that nothing is left pending while the worker winds down.
        pending = std::make_unique<py::error_already_set>();  // takes the exception the handler raised
        stop = true;
        interrupted = true;
        break;
      }
    }
    // After an interrupt this waits, without the GIL, until the worker has seen the flag or
    // finished. Returning sooner would destroy `out`, `stop` and the caller's data under a running
    // thread.
    worker.join();
    try {
      done.get();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Tested before `failure`: once stopped, the worker usually fails too, and the handler's own
  // exception is the one to report. A result completed in the meantime is dropped.
  if (interrupted) throw *pending;
  if (failure) std::rethrow_exception(failure);
  return out;
}

// Goes by kind and item size rather than by C type name, so two NumPy types that are both 8-byte
// signed integers map to Int64. A half-precision float (kind 'f', size 2) matches no case and
// reaches the error at the end.
mh::DType dtypeOf(const py::array& a) {
  const py::dtype d = a.dtype();
  const char kind = d.kind();
  const auto size = d.itemsize();
  if (kind == 'b' && size == 1) return mh::DType::Bool;
  if (kind == 'f' && size == 4) return mh::DType::Float32;
  if (kind == 'f' && size == 8) return mh::DType::Float64;
  if (kind == 'i' || kind == 'u') {
    const bool s = kind == 'i';
    switch (size) {
      case 1: return s ? mh::DType::Int8 : mh::DType::UInt8;
      case 2: return s ? mh::DType::Int16 : mh::DType::UInt16;
      case 4: return s ? mh::DType::Int32 : mh::DType::UInt32;
      case 8: return s ? mh::DType::Int64 : mh::DType::UInt64;
      default: break;
    }
  }
  throw py::value_error("an array of dtype " + std::string(py::str(static_cast<const py::handle&>(d))) + " (the Python layer converts such arrays)");
}

// The array where it lies: C- or Fortran-contiguous, native byte order.
mh::ArrayRef borrowed(const py::array& a) {
  // The result points into a's buffer and holds no reference to it: the caller must keep `a` alive
  // and unresized until the computation ends.
  mh::ArrayRef r;
  r.dtype = dtypeOf(a);
  if (a.dtype().byteorder() == '>') throw py::value_error("a big-endian array (the Python layer converts such arrays)");
  const bool c = (a.flags() & py::array::c_style) != 0, f = (a.flags() & py::array::f_style) != 0;
  if (!c && !f) throw py::value_error("a non-contiguous array (the Python layer converts such arrays)");
  // An array with one axis has both flags set and counts as C order; only one that is
  // Fortran-contiguous and not C-contiguous is marked.
  r.fortranOrder = !c;
  r.data = a.data();
  // The shape keeps NumPy's axis order whichever way the memory runs.
  for (py::ssize_t k = 0; k < a.ndim(); ++k) r.shape.push_back(a.shape(k));
  return r;
}

// A one-axis array, converted by pybind11 where its dtype or layout differ.
template <class T>
using Flat = py::array_t<T, py::array::c_style | py::array::forcecast>;

// Its values in a vector, read from the buffer (not item by item as a
// sequence); the library checks them (a negative offset is out of range).
template <class To, class From>
std::vector<To> copied(const Flat<From>& a) {
  // The copy owns its values, so the computation no longer depends on the Python array. A negative
  // offset turned into size_t wraps to a huge number: -1 becomes 2^64 - 1 where size_t has 64
  // bits.
  const From* p = a.data();
  return std::vector<To>(p, p + a.size());
}

// The settings shared by all the entry points below; each then sets its own on the Options
// returned.
mh::Options options(long maxdim, double threshold, bool vertices, bool betti, int modulus, int threads) {
  mh::Options o;
  o.maxDim = maxdim;
  o.threshold = threshold;
  o.vertices = vertices;
  o.betti = betti;
  o.births = betti;  // the dict holds them with the Betti table only
  o.modulus = modulus;
  o.threads = threads;
  return o;
}

py::array_t<double> pairs(const std::vector<mh::Interval>& v) {
  // With no intervals the shape is (0, 2), so the Python side can still index both columns.
  py::array_t<double> a({static_cast<py::ssize_t>(v.size()), py::ssize_t(2)});
  // The unchecked view tests no bounds: the loop must stay within the shape given above.
  auto m = a.mutable_unchecked<2>();
  for (std::size_t i = 0; i < v.size(); ++i) {
    m(i, 0) = v[i].birth;
    m(i, 1) = v[i].death;
  }
  return a;
}

// v holds the rows one after another: 12 values of width 4 make a (3, 4) array. Its size must be a
// multiple of width, as the copy writes every value; width 0 avoids the division and requires v to
// be empty.
py::array_t<std::int64_t> rows(const std::vector<std::int64_t>& v, std::size_t width) {
  const py::ssize_t w = static_cast<py::ssize_t>(width);
  py::array_t<std::int64_t> a({w == 0 ? py::ssize_t(0) : static_cast<py::ssize_t>(v.size()) / w, w});
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// A chain as {"interval": i, "cells": (n, width) int64, "coefficients": (n,) int64}.
py::dict chainDict(const mh::Chain& c) {
  py::dict d;
  d["interval"] = c.interval;
  d["cells"] = rows(c.cells, c.width);
  py::array_t<std::int64_t> k(static_cast<py::ssize_t>(c.coefficients.size()));
  std::copy(c.coefficients.begin(), c.coefficients.end(), k.mutable_data());
  d["coefficients"] = k;
  return d;
}

// Per dimension, a list of chainDict.
py::list chainLists(const std::vector<std::vector<mh::Chain>>& perDim) {
  py::list cs;
  for (const auto& dim : perDim) {
    py::list l;
    for (const mh::Chain& c : dim) l.append(chainDict(c));
    cs.append(l);
  }
  return cs;
}

// {"dgms": [...], "births": ..., "betti": ..., "locations": ...}: every
// dimension of the complex; the Python layer cuts or pads to what was asked.
py::dict resultDict(const mh::Result& r, bool betti) {
  py::dict d;
  py::list dgms;
  for (const auto& v : r.intervals) dgms.append(pairs(v));
  d["dgms"] = dgms;
  d["top_dim"] = r.topDim;
  if (betti) {
    py::array_t<double> births(static_cast<py::ssize_t>(r.births.size()));
    std::copy(r.births.begin(), r.births.end(), births.mutable_data());
    // One column for each dimension in r.intervals; every row of r.betti must have at least that
    // many entries.
    const py::ssize_t cols = static_cast<py::ssize_t>(r.intervals.size());
    py::array_t<std::int64_t> table({static_cast<py::ssize_t>(r.betti.size()), cols});
    auto m = table.mutable_unchecked<2>();
    for (std::size_t i = 0; i < r.betti.size(); ++i)
      for (py::ssize_t k = 0; k < cols; ++k) m(i, k) = r.betti[i][static_cast<std::size_t>(k)];
    d["births"] = births;
    d["betti"] = table;
  }
  // This key and the optional ones below are left out when there is nothing to hold, so a reader
  // must test for them.
  if (!r.locations.empty()) {
    py::list at;
    for (const auto& v : r.locations) at.append(rows(v, 2 * r.locationAxes));
    d["locations"] = at;
    d["location_axes"] = r.locationAxes;
  }
  if (!r.vertexLocations.empty()) {  // dimension k: (n, 2k + 3)
    py::list at;
    for (std::size_t k = 0; k < r.vertexLocations.size(); ++k) {
      // Each entry must hold 2k + 3 numbers: k + 1 vertices of the birth simplex and k + 2 of the
      // death simplex. For k = 1 that is an edge and a triangle, 2 + 3 = 5 columns.
      std::vector<std::int64_t> flat;
      for (const auto& v : r.vertexLocations[k]) flat.insert(flat.end(), v.begin(), v.end());
      at.append(rows(flat, 2 * k + 3));
    }
    d["vertex_locations"] = at;
  }
  if (!r.cycles.empty()) d["cycles"] = chainLists(r.cycles);
  if (!r.ripsCycles.empty()) d["rips_cycles"] = chainLists(r.ripsCycles);
  return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "morsehom's C++ library; use the functions of the morsehom package.";
  m.attr("__version__") = mh::version();

  static py::exception<mh::Interrupted> interrupted(m, "Interrupted", PyExc_KeyboardInterrupt);
  // An exception of another type leaves this function again, and pybind11 passes it on to the
  // translators registered earlier, its own standard ones among them.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const mh::InputError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const mh::OutOfMemory& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const mh::FileError& e) {
      PyErr_SetString(PyExc_FileNotFoundError, e.what());
    } catch (const mh::Interrupted& e) {
      PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
    }
  });

  // No argument has a default, so Python must pass each one. The py::arg names are matched to the
  // lambda's parameters by position: reorder both together.
  m.def(
      "cubical",
      [](py::array a, bool vertices, long maxdim, double threshold, bool superlevel, std::vector<bool> periodic,
         bool periodicEvery, bool locations, std::size_t cycles, bool betti, int modulus, int threads) {
        mh::Options o = options(maxdim, threshold, vertices, betti, modulus, threads);
        o.superlevel = superlevel;
        o.periodic = std::move(periodic);
        o.periodicEvery = periodicEvery;
        o.locations = locations;
        o.cycles = cycles > 0;
        // `cycles` covers three cases: 0 leaves cycles off, SIZE_MAX turns them on with
        // mostPersistent 0, and another count, say 5, turns them on with mostPersistent 5.
        o.mostPersistent = cycles == SIZE_MAX ? 0 : cycles;
        // Done before the worker starts because it reads Python objects and may raise. The
        // by-value parameter `a` keeps the buffer referenced throughout the call.
        const mh::ArrayRef ref = borrowed(a);
        // The lambda must capture o by reference: computed() sets o.interrupt after the lambda is
        // made, and a captured copy would lack the flag. It runs without the GIL, so it may use
        // ref but not `a`.
        return resultDict(computed(o, [&] { return mh::cubical(ref, o); }), betti);
      },
      py::arg("array"), py::arg("vertices"), py::arg("maxdim"), py::arg("threshold"), py::arg("superlevel"),
      py::arg("periodic"), py::arg("periodic_every"), py::arg("locations"), py::arg("cycles"), py::arg("betti"),
      py::arg("modulus"), py::arg("threads"));

  m.def(
      "rips",
      [](py::array a, bool distances, long maxdim, double threshold, bool locations, bool cocycles,
         std::size_t cycles, bool betti, int modulus, int threads) {
        mh::Options o = options(maxdim, threshold, false, betti, modulus, threads);
        o.locations = locations;
        // Unlike in cubical, o.cycles follows the `cocycles` switch here, and the count governs
        // o.ripsCycles; both may be on at once.
        o.cycles = cocycles;
        o.ripsCycles = cycles > 0;
        o.mostPersistent = cycles == SIZE_MAX ? 0 : cycles;
        const mh::ArrayRef ref = borrowed(a);
        return resultDict(computed(o, [&] { return distances ? mh::ripsFromDistances(ref, o) : mh::rips(ref, o); }),
                          betti);
      },
      py::arg("array"), py::arg("distances"), py::arg("maxdim"), py::arg("threshold"), py::arg("locations"),
      py::arg("cocycles"), py::arg("cycles"), py::arg("betti"), py::arg("modulus"), py::arg("threads"));

  m.def(
      "rips_sparse",
      [](std::int64_t n, std::vector<std::int64_t> rows, std::vector<std::int64_t> cols, std::vector<double> values,
         long maxdim, double threshold, bool locations, bool cocycles, std::size_t cycles, bool betti, int modulus,
         int threads) {
        mh::Options o = options(maxdim, threshold, false, betti, modulus, threads);
        o.locations = locations;
        o.cycles = cocycles;
        o.ripsCycles = cycles > 0;
        o.mostPersistent = cycles == SIZE_MAX ? 0 : cycles;
        // pybind11 has already converted the sequences to vectors, so s owns its data and nothing
        // is borrowed from Python during the run.
        mh::SparseDistances s{n, std::move(rows), std::move(cols), std::move(values)};
        return resultDict(computed(o, [&] { return mh::ripsFromDistances(s, o); }), betti);
      },
      py::arg("n"), py::arg("rows"), py::arg("cols"), py::arg("values"), py::arg("maxdim"), py::arg("threshold"),
      py::arg("locations"), py::arg("cocycles"), py::arg("cycles"), py::arg("betti"), py::arg("modulus"),
      py::arg("threads"));

  m.def(
      "simplicial",
      [](const Flat<std::int64_t>& vertices, const Flat<std::int64_t>& starts, const Flat<double>& births, long maxdim,
         bool locations, std::size_t cycles, bool betti, int modulus, int threads) {
        // There is no threshold argument here, so the library's kNone is passed in its place.
        mh::Options o = options(maxdim, mh::Options::kNone, false, betti, modulus, threads);
        o.locations = locations;
        o.cycles = cycles > 0;
        o.mostPersistent = cycles == SIZE_MAX ? 0 : cycles;
        mh::SimplexList s{copied<std::int64_t>(vertices), copied<std::size_t>(starts), copied<double>(births)};
        // Moving s out is possible because computed() calls the lambda exactly once.
        return resultDict(computed(o, [&] { return mh::simplicial(std::move(s), o); }), betti);
      },
      py::arg("vertices"), py::arg("starts"), py::arg("births"), py::arg("maxdim"), py::arg("locations"),
      py::arg("cycles"), py::arg("betti"), py::arg("modulus"), py::arg("threads"));

  m.def(
      "run",
      [](const std::string& type, const std::string& path, const std::string& engine, const std::string& edges,
         long maxdim, double threshold, bool vertices, bool superlevel, std::vector<bool> periodic, bool periodicEvery,
         bool locations, std::size_t cycles, const std::string& bettiRows, const std::string& infinity, int modulus,
         int threads) {
        // Betti numbers and births are requested whatever bettiRows says; "none" only keeps them
        // out of the dict, through the last argument of resultDict.
        mh::Options o = options(maxdim, threshold, vertices, true, modulus, threads);
        o.superlevel = superlevel;
        o.periodic = std::move(periodic);
        o.periodicEvery = periodicEvery;
        o.locations = locations;
        o.cycles = cycles > 0;
        o.mostPersistent = cycles == SIZE_MAX ? 0 : cycles;
        o.bettiRows = bettiRows;
        o.infinity = infinity;
        o.engine = engine;
        o.edgeFile = edges;
        return resultDict(computed(o, [&] { return mh::run(type, path, o); }), bettiRows != "none");
      },
      py::arg("input_type"), py::arg("path"), py::arg("engine"), py::arg("edges"), py::arg("maxdim"),
      py::arg("threshold"), py::arg("vertices"), py::arg("superlevel"), py::arg("periodic"), py::arg("periodic_every"),
      py::arg("locations"), py::arg("cycles"), py::arg("betti_rows"), py::arg("infinity"), py::arg("modulus"),
      py::arg("threads"));
}
