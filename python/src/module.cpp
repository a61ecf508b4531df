// The compiled half of the Python package: arrays in and out of the image model, and the calls
// into the engine and the jobs with the GIL released. Every check and message of a setting
// comes from the core's options, so the module refuses what ortax-cli refuses, in its words.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/jobs/memory_job_host.h"
#include "engine/jobs/transform_job.h"
#include "engine/line_transform.h"
#include "engine/options.h"
#include "image/dib.h"
#include "platform/file.h"

#if ORTAX_HAVE_IMPORT
#include "import/picture_import.h"
#endif
#if ORTAX_HAVE_LINE_FINDER
#include "engine/line_finder.h"
#endif

namespace py = pybind11;

namespace {

// Reads a picture file with the product's readers; null with the reason, naming the file.
CDibPtr ReadPictureFile(const std::string& path, std::string* pError) {
#if ORTAX_HAVE_IMPORT
    std::string why;
    CDibPtr dib = ImportPicture(path, &why);
#else
    CFile file;
    if (!file.Open(path, CFile::modeRead, pError)) return nullptr;
    std::string why;
    CDibPtr dib = CDib::LoadDib(&file, 0, &why);
#endif
    if (!dib) *pError = "cannot read '" + path + "': " + why;
    return dib;
}

std::string Text(py::handle value) {
    return py::str(value).cast<std::string>();
}

[[noreturn]] void ThrowValue(const std::string& message) {
    throw py::value_error(message);
}

// A setting as the command line would have received it: strings as they are, sequences as
// their items joined with commas ("X,Y"), anything else as str() gives it.
std::string OptionText(py::handle value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::isinstance<py::sequence>(value) || py::isinstance<py::array>(value)) {
        std::string text;
        for (py::handle item : py::iter(value)) {
            if (!text.empty()) text += ',';
            text += py::str(item).cast<std::string>();
        }
        return text;
    }
    return py::str(value).cast<std::string>();
}

CPoint PointOption(const std::string& cmd, const std::string& option, py::handle value) {
    CPoint pt;
    std::string error;
    if (!options::ParsePointOption(cmd, option, OptionText(value), &pt, &error)) ThrowValue(error);
    return pt;
}

std::optional<CRect> RangeOption(const std::string& cmd, py::handle value, const CSize& image) {
    if (value.is_none()) return std::nullopt;
    CRect rc;
    std::string error;
    if (!options::ParseRangeValue(cmd, OptionText(value), &rc, &error) ||
        !options::CheckRangeInside(cmd, rc, image, &error))
        ThrowValue(error);
    return rc;
}

// ---- Arrays and images ----

bool IsGreyTable(const CDib& dib) {
    if (dib.GetBitCount() > 8 || dib.m_nColors == 0) return false;
    for (int i = 0; i < dib.m_nColors; ++i) {
        const RGBQUAD q = dib.GetColorEntry(i);
        if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return false;
    }
    return true;
}

// Grey pictures (a colour table of greys) as H x W, everything else as H x W x 3 RGB.
py::array_t<std::uint8_t> DibToArray(const CDib& dib) {
    const int w = dib.GetWidth(), h = dib.GetHeight();
    const bool grey = IsGreyTable(dib);
    std::vector<py::ssize_t> shape{h, w};
    if (!grey) shape.push_back(3);
    py::array_t<std::uint8_t> out(shape);
    std::uint8_t* p = out.mutable_data();
    {
        py::gil_scoped_release release;
        std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
        for (int y = 0; y < h; ++y) {
            dib.ColorRows(CRect(0, y, w, y + 1), row.data(), w);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = row[x];  // 0x00RRGGBB
                if (grey) {
                    *p++ = static_cast<std::uint8_t>(c >> 16);
                } else {
                    *p++ = static_cast<std::uint8_t>(c >> 16);
                    *p++ = static_cast<std::uint8_t>(c >> 8);
                    *p++ = static_cast<std::uint8_t>(c);
                }
            }
        }
    }
    return out;
}

CDibPtr NewGreyDib(int w, int h) {
    std::vector<PALETTEENTRY> e(256);
    for (int i = 0; i < 256; ++i)
        e[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    const CPalette pal(e);
    return CDib::CreateDib({w, h}, 8, &pal);
}

// Reads element (y, x, c) of any strided array of T; c is ignored for 2-D arrays.
template <class T>
struct Strided {
    const char* base;
    py::ssize_t sy, sx, sc;
    T At(py::ssize_t y, py::ssize_t x, py::ssize_t c) const {
        return *reinterpret_cast<const T*>(base + y * sy + x * sx + c * sc);
    }
};

// Level of a float pixel: the nearest level; false outside 0 .. 255 or not a number.
template <class T>
bool FloatLevel(T v, BYTE* pLevel) {
    if (!(v >= 0 && v <= 255)) return false;
    *pLevel = static_cast<BYTE>(static_cast<int>(static_cast<double>(v) + 0.5));
    return true;
}

template <class T>
bool FillDib(CDib& dib, const py::array& a, bool rgb) {
    const Strided<T> s{static_cast<const char*>(a.data()), a.strides(0), a.strides(1),
                       rgb ? a.strides(2) : 0};
    const int w = dib.GetWidth(), h = dib.GetHeight();
    for (int y = 0; y < h; ++y) {
        BYTE* row = dib.RowAddress(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < (rgb ? 3 : 1); ++c) {
                BYTE level;
                if constexpr (std::is_same_v<T, std::uint8_t>) {
                    level = s.At(y, x, c);
                } else if (!FloatLevel(s.At(y, x, c), &level)) {
                    return false;
                }
                // BMP rows hold blue, green, red.
                if (rgb)
                    row[3 * x + 2 - c] = level;
                else
                    row[x] = level;
            }
        }
    }
    return true;
}

// An image argument: a path (str or os.PathLike) read from its file, or an array of H x W grey
// or H x W x 3 RGB levels, uint8 or floating point in 0 .. 255 (rounded to the nearest level).
// The array is read where it lies, whatever its strides.
CDibPtr ImageArgument(const std::string& cmd, py::handle image) {
    py::module_ os = py::module_::import("os");
    if (py::isinstance<py::str>(image) || py::isinstance(image, os.attr("PathLike"))) {
        const std::string path = py::str(os.attr("fspath")(image)).cast<std::string>();
        std::string error;
        CDibPtr dib;
        {
            py::gil_scoped_release release;
            dib = ReadPictureFile(path, &error);
        }
        if (!dib) {
            PyErr_SetString(PyExc_OSError, error.c_str());
            throw py::error_already_set();
        }
        return dib;
    }
    if (!py::isinstance<py::array>(image))
        throw py::type_error(cmd + ": the image is a path or a numpy array, not " +
                             Text(py::type::of(image).attr("__name__")));
    const py::array a = py::reinterpret_borrow<py::array>(image);
    const bool rgb = a.ndim() == 3;
    if (!(a.ndim() == 2 || (rgb && a.shape(2) == 3)))
        throw py::type_error(cmd + ": the image array is H x W (grey) or H x W x 3 (RGB), not " +
                             Text(a.attr("shape")));
    const py::dtype dt = a.dtype();
    const char kind = dt.kind();
    if (!(kind == 'u' && dt.itemsize() == 1) && kind != 'f')
        throw py::type_error(cmd + ": the image array holds uint8 or floating-point levels, not " +
                             Text(dt));
    if (a.shape(0) > INT32_MAX || a.shape(1) > INT32_MAX || a.shape(0) == 0 || a.shape(1) == 0)
        ThrowValue(cmd + ": the image array is empty or too large");
    const int h = static_cast<int>(a.shape(0)), w = static_cast<int>(a.shape(1));
    CDibPtr dib = rgb ? CDib::CreateDib({w, h}, 24) : NewGreyDib(w, h);
    if (!dib) throw std::bad_alloc();
    bool ok = true;
    {
        py::gil_scoped_release release;
        if (kind == 'u')
            ok = FillDib<std::uint8_t>(*dib, a, rgb);
        else if (dt.itemsize() == 4)
            ok = FillDib<float>(*dib, a, rgb);
        else if (dt.itemsize() == 8)
            ok = FillDib<double>(*dib, a, rgb);
        else
            ok = FillDib<long double>(*dib, a, rgb);
    }
    if (!ok) ThrowValue(cmd + ": the image's levels must lie between 0 and 255");
    return dib;
}

// ---- Long calls ----

// Runs work on a thread of its own with the GIL released, and looks at Python's signals
// every 25 ms meanwhile: a KeyboardInterrupt (or any exception a signal handler raises) sets
// the stop word, waits for the engine to reach its next checkpoint and is raised here.
void RunInterruptible(std::atomic<int>& nStop, const std::function<void()>& work) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    auto body = [&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    };
    std::thread worker;
    try {
        worker = std::thread(body);
    } catch (const std::system_error&) {
        // No thread to spare: run here, without Ctrl-C.
        py::gil_scoped_release release;
        body();
    }
    auto join = [&] {
        if (!worker.joinable()) return;
        py::gil_scoped_release release;
        worker.join();
    };
    while (worker.joinable()) {
        bool finished;
        {
            py::gil_scoped_release release;
            std::unique_lock lock(m);
            finished = cv.wait_for(lock, std::chrono::milliseconds(25), [&] { return done; });
        }
        if (finished) break;
        if (PyErr_CheckSignals() != 0) {
            nStop.store(2);
            join();
            throw py::error_already_set();
        }
    }
    join();
    if (error) std::rethrow_exception(error);
}

// ---- The functions ----

struct TransformArgs {
    CPoint origin, axis;
    TransformParams params;
    int nThreads = 0;
};

// The settings of the transform and the finder, checked as ortax-cli checks its options.
TransformArgs TransformSettings(const std::string& cmd, const CDib& original, py::handle origin,
                                py::handle axis, py::handle mode, py::handle method,
                                py::handle step, py::handle lineWidth, py::handle threads) {
    TransformArgs t;
    const options::TransformTargets to{&t.params.m_nMode, &t.params.m_bHighPrecision,
                                       &t.params.m_dStep, &t.params.m_dLineWidth, &t.nThreads};
    std::string error;
    auto take = [&](const char* option, py::handle value) {
        if (options::ParseTransformOption(cmd, option, OptionText(value), to, &error) ==
            options::Result::kBad)
            ThrowValue(error);
    };
    take("--mode", mode);
    take("--method", method);
    take("--step", step);
    take("--line-width", lineWidth);
    // 0, the default, is every core, as when the option is not given.
    if (!(py::isinstance<py::int_>(threads) && threads.cast<long long>() == 0))
        take("--threads", threads);

    std::optional<CPoint> o, a;
    if (!origin.is_none()) o = PointOption(cmd, "--origin", origin);
    if (!axis.is_none()) a = PointOption(cmd, "--axis", axis);
    if (!options::ResolvePoints(cmd, !o && !a, o ? &*o : nullptr, a ? &*a : nullptr,
                                original.GetSize(), &t.origin, &t.axis, &error))
        ThrowValue(error);
    return t;
}

void RaiseTransformOutcome(const std::string& cmd, const TransformResult& r) {
    if (r.status == TransformStatus::kRefused) ThrowValue(cmd + ": " + r.message);
    if (r.status == TransformStatus::kFailed) {
        PyErr_SetString(PyExc_MemoryError, (cmd + ": " + r.message).c_str());
        throw py::error_already_set();
    }
}

py::array Transform(py::handle image, py::handle origin, py::handle axis, py::handle mode,
                    py::handle method, py::handle step, py::handle lineWidth, py::handle threads,
                    bool raw) {
    CDibPtr original = ImageArgument("transform", image);
    const TransformArgs t = TransformSettings("transform", *original, origin, axis, mode, method,
                                              step, lineWidth, threads);
    std::atomic<int> nStop{0};
    TransformResult r;
    if (raw) {
        py::array_t<double> out({original->GetHeight(), original->GetWidth()});
        double* p = out.mutable_data();
        RunInterruptible(nStop, [&] {
            r = RunLineTransformValues(*original, original->GetBitCount(), t.origin, t.axis,
                                       t.params, p, nStop, nullptr, t.nThreads);
        });
        RaiseTransformOutcome("transform", r);
        return out;
    }
    // The result image as ortax-cli makes it: blank, shaped and coloured like the original.
    CDibPtr result = CDib::CloneDib(original->GetSize(), original.get());
    if (!result) throw std::bad_alloc();
    RunInterruptible(nStop, [&] {
        r = RunLineTransform(*original, *result, t.origin, t.axis, t.params, nStop, nullptr,
                             t.nThreads);
    });
    RaiseTransformOutcome("transform", r);
    // The grey level written, whatever the result's depth: every channel holds it.
    py::array_t<std::uint8_t> out({result->GetHeight(), result->GetWidth()});
    std::uint8_t* p = out.mutable_data();
    {
        py::gil_scoped_release release;
        const int w = result->GetWidth(), h = result->GetHeight();
        std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
        for (int y = 0; y < h; ++y) {
            result->ColorRows(CRect(0, y, w, y + 1), row.data(), w);
            for (int x = 0; x < w; ++x)
                *p++ = static_cast<std::uint8_t>(
                    ((row[x] >> 16 & 0xFF) + (row[x] >> 8 & 0xFF) + (row[x] & 0xFF)) / 3);
        }
    }
    return out;
}

py::array Rewrite(const std::string& cmd, int nJob, py::handle image, py::handle range,
                  py::handle n) {
    CMemoryJobHost host;
    host.m_pDibResult = ImageArgument(cmd, image);
    if (const auto rc = RangeOption(cmd, range, host.m_pDibResult->GetSize())) host.m_rcRange = *rc;
    if (nJob == JOB_POWER) {
        std::string error;
        if (!options::ParsePowerN(cmd, OptionText(n), &host.m_dPowerN, &error)) ThrowValue(error);
    }
    {
        py::gil_scoped_release release;
        RunJobHeadless(host, nJob);
    }
    return DibToArray(*host.m_pDibResult);
}

py::tuple Profiles(py::handle image, py::handle range, py::handle method) {
    CMemoryJobHost host;
    host.m_pDibResult = ImageArgument("profile", image);
    // The profile arrays take the original's width; here the result stands for it.
    host.m_pDibOriginal = CDib::CloneDib(host.m_pDibResult->GetSize(), host.m_pDibResult.get());
    if (const auto rc = RangeOption("profile", range, host.m_pDibResult->GetSize()))
        host.m_rcRange = *rc;
    std::string error;
    if (!options::ParseProfileMethod("profile", OptionText(method), &host.m_nProfileMethod, &error))
        ThrowValue(error);
    {
        py::gil_scoped_release release;
        RunJobHeadless(host, JOB_PROFILE);
    }
    const int w = host.m_pDibResult->GetWidth(), h = host.m_pDibResult->GetHeight();
    py::array_t<std::int32_t> x(w), y(h);
    if (host.m_pnProfileX) std::copy_n(host.m_pnProfileX.get(), w, x.mutable_data());
    if (host.m_pnProfileY) std::copy_n(host.m_pnProfileY.get(), h, y.mutable_data());
    return py::make_tuple(x, y);
}

py::dict Extreme(py::handle image, py::handle range, py::handle method, py::handle origin,
                 py::handle axis, py::handle mode) {
    const std::string cmd = "extreme";
    CMemoryJobHost host;
    host.m_pDibResult = ImageArgument(cmd, image);
    if (const auto rc = RangeOption(cmd, range, host.m_pDibResult->GetSize())) host.m_rcRange = *rc;
    std::string error;
    if (!options::ParseProfileMethod(cmd, OptionText(method), &host.m_nProfileMethod, &error))
        ThrowValue(error);
    int nHigh = 0, nThreads = 0;
    double dStep = 0, dWidth = 0;
    if (options::ParseTransformOption(cmd, "--mode", OptionText(mode),
                                      {&host.m_params.m_nMode, &nHigh, &dStep, &dWidth, &nThreads},
                                      &error) == options::Result::kBad)
        ThrowValue(error);
    std::optional<CPoint> o, a;
    if (!origin.is_none()) o = PointOption(cmd, "--origin", origin);
    if (!axis.is_none()) a = PointOption(cmd, "--axis", axis);
    if (!options::CheckReadoutPoints(cmd, o ? &*o : nullptr, a ? &*a : nullptr, &error))
        ThrowValue(error);
    if (o) host.m_ptOrigin = *o;
    if (a) host.m_ptAxis = *a;
    {
        py::gil_scoped_release release;
        RunJobHeadless(host, JOB_EXTREME);
    }
    py::dict d;
    d["x"] = host.m_ptExtreme.x;
    d["y"] = host.m_ptExtreme.y;
    const ExtremeReadout& r = host.m_lastReadout;
    if (!origin.is_none() && r.status == ExtremeReadout::Status::kDone) {
        d["angle"] = r.dAngle;
        d["distance"] = r.dDistance;
        d["line"] = r.bLine ? py::object(py::make_tuple(r.rcLine.left, r.rcLine.top, r.rcLine.right,
                                                        r.rcLine.bottom))
                            : py::object(py::none());
        d["value"] = r.nValue;
    }
    return d;
}

py::array Read(py::handle path) {
    CDibPtr dib = ImageArgument("read", path);
    return DibToArray(*dib);
}

void Write(py::handle path, py::handle image) {
    py::module_ os = py::module_::import("os");
    const std::string p = py::str(os.attr("fspath")(path)).cast<std::string>();
    CDibPtr dib = ImageArgument("write", image);
    std::string error;
    BOOL ok;
    {
        py::gil_scoped_release release;
        ok = dib->Save(p.c_str(), &error);
    }
    if (!ok) {
        PyErr_SetString(PyExc_OSError, error.c_str());
        throw py::error_already_set();
    }
}

#if ORTAX_HAVE_LINE_FINDER
py::list FindLinesPy(py::handle image, py::handle origin, py::handle axis, py::handle mode,
                     py::handle method, py::handle step, py::handle lineWidth, int count,
                     double angleStep, double minAngle, double minOffset, double threshold,
                     bool light, bool segments, double minLength, double maxGap,
                     py::handle threads) {
    const std::string cmd = "lines";
    CDibPtr original = ImageArgument(cmd, image);
    const TransformArgs t =
        TransformSettings(cmd, *original, origin, axis, mode, method, step, lineWidth, threads);
    LineFinderSettings s;
    s.nMode = t.params.m_nMode;
    s.bHighPrecision = t.params.m_bHighPrecision;
    s.dStep = t.params.m_dStep;
    s.dLineWidth = t.params.m_dLineWidth;
    s.nCount = count;
    s.dAngleStep = angleStep;
    s.dMinAngle = minAngle;
    s.dMinOffset = minOffset;
    s.dThreshold = threshold;
    s.bLight = light;
    s.bSegments = segments;
    s.dMinLength = minLength;
    s.dMaxGap = maxGap;
    std::atomic<int> nStop{0};
    FindResult r;
    RunInterruptible(
        nStop, [&] { r = FindLines(*original, t.origin, t.axis, s, nStop, nullptr, t.nThreads); });
    if (r.status == FindStatus::kRefused) ThrowValue(cmd + ": " + r.message);
    if (r.status == FindStatus::kFailed) {
        PyErr_SetString(PyExc_MemoryError, (cmd + ": " + r.message).c_str());
        throw py::error_already_set();
    }
    py::list out;
    for (const FoundLine& l : r.lines) {
        py::list segs;
        for (const LineSegment& g : l.segments)
            segs.append(py::make_tuple(g.x1, g.y1, g.x2, g.y2, g.dLength));
        py::dict d;
        d["rank"] = l.nRank;
        d["angle_deg"] = l.dAngle;
        d["offset_px"] = l.dOffset;
        d["column"] = l.dColumn;
        d["row"] = l.dRow;
        d["strength"] = l.dStrength;
        d["angle_sd"] = l.dAngleSd;
        d["offset_sd"] = l.dOffsetSd;
        d["x1"] = l.x1;
        d["y1"] = l.y1;
        d["x2"] = l.x2;
        d["y2"] = l.y2;
        d["segments"] = segments ? py::object(segs) : py::object(py::none());
        out.append(d);
    }
    return out;
}
#endif

}  // namespace

PYBIND11_MODULE(_ortax, m) {
    m.doc() = "The compiled core of the ortax package; use the ortax package itself.";
    using py::arg;
    m.def("read", &Read, arg("path"));
    m.def("write", &Write, arg("path"), arg("image"));
    m.def("transform", &Transform, arg("image"), arg("origin"), arg("axis"), arg("mode"),
          arg("method"), arg("step"), arg("line_width"), arg("threads"), arg("raw"));
    m.def(
        "invert",
        [](py::handle image, py::handle range) {
            return Rewrite("invert", JOB_INVERT, image, range, py::none());
        },
        arg("image"), arg("range"));
    m.def(
        "power",
        [](py::handle image, py::handle n, py::handle range) {
            return Rewrite("power", JOB_POWER, image, range, n);
        },
        arg("image"), arg("n"), arg("range"));
    m.def("profiles", &Profiles, arg("image"), arg("range"), arg("method"));
    m.def("extreme", &Extreme, arg("image"), arg("range"), arg("method"), arg("origin"),
          arg("axis"), arg("mode"));
#if ORTAX_HAVE_LINE_FINDER
    m.def("find_lines", &FindLinesPy, arg("image"), arg("origin"), arg("axis"), arg("mode"),
          arg("method"), arg("step"), arg("line_width"), arg("count"), arg("angle_step"),
          arg("min_angle"), arg("min_offset"), arg("threshold"), arg("light"), arg("segments"),
          arg("min_length"), arg("max_gap"), arg("threads"));
    m.attr("HAVE_LINE_FINDER") = true;
    m.attr("LINES_CSV_HEADER") = kLinesCsvHeader;
#else
    m.attr("HAVE_LINE_FINDER") = false;
#endif
#if ORTAX_HAVE_IMPORT
    m.attr("HAVE_IMPORT") = true;
#else
    m.attr("HAVE_IMPORT") = false;
#endif
}
