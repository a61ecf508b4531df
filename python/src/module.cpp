// The compiled half of the Python package: arrays in and out of the image model, and the calls
// into the engine and the jobs with the GIL released. The keyword arguments become the words of
// ortax-cli's options and go through the same option tables and checks, so the module takes
// what ortax-cli takes and refuses the rest in its words.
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
#include <utility>
#include <vector>

#include "document/lines_format.h"
#include "engine/line_finder.h"
#include "engine/line_transform.h"
#include "frontend/cli_options.h"
#include "frontend/cli_parse.h"
#include "frontend/command_settings.h"
#include "frontend/picture_steps.h"
#include "image/dib.h"
#include "image/grey_dib.h"
#include "jobs/memory_job_host.h"
#include "jobs/transform_job.h"

namespace py = pybind11;

namespace {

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

// The keyword arguments as the words ortax-cli would have been given.
class OptionWords {
public:
    // "--option VALUE", unless the value is None.
    OptionWords& Value(const char* option, py::handle value) {
        if (!value.is_none()) m_args.insert(m_args.end(), {option, OptionText(value)});
        return *this;
    }
    OptionWords& Flag(const char* option, bool bOn) {
        if (bOn) m_args.emplace_back(option);
        return *this;
    }
    // The transform's settings; threads 0 (the default) is every core, as without the option.
    OptionWords& Transform(py::handle mode, py::handle method, py::handle step,
                           py::handle lineWidth, py::handle threads) {
        Value("--mode", mode).Value("--method", method).Value("--step", step);
        Value("--line-width", lineWidth);
        const bool bEveryCore = py::isinstance<py::int_>(threads) &&
                                !py::isinstance<py::bool_>(threads) && threads.equal(py::int_(0));
        if (!bEveryCore) Value("--threads", threads);
        return *this;
    }
    // Read through the command's table; ValueError with ortax-cli's line when one is refused.
    void TakeInto(const std::string& cmd, const CliOptions& table) const {
        std::vector<std::string> positional;
        std::string error;
        if (!ParseCommandLine(cmd, m_args, table, 0, &positional, &error)) ThrowValue(error);
    }

private:
    CliArgs m_args;
};

void Check(bool ok, const std::string& error) {
    if (!ok) ThrowValue(error);
}

[[noreturn]] void ThrowOs(const std::string& message) {
    PyErr_SetString(IsOutOfMemoryReason(message) ? PyExc_MemoryError : PyExc_OSError,
                    message.c_str());
    throw py::error_already_set();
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
        if (!dib) ThrowOs(error);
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
    CDibPtr dib = rgb ? CDib::CreateDib({w, h}, 24) : CreateGreyDib({w, h});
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

void RaiseTransformOutcome(const std::string& cmd, const TransformResult& r) {
    if (r.status == TransformStatus::kRefused) ThrowValue(cmd + ": " + r.message);
    if (r.status == TransformStatus::kFailed) {
        PyErr_SetString(PyExc_MemoryError, (cmd + ": " + r.message).c_str());
        throw py::error_already_set();
    }
}

// The grey level of every pixel, whatever the result's depth: every channel holds it.
py::array_t<std::uint8_t> ResultLevels(const CDib& result) {
    const int w = result.GetWidth(), h = result.GetHeight();
    py::array_t<std::uint8_t> out({h, w});
    std::uint8_t* p = out.mutable_data();
    py::gil_scoped_release release;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        result.ColorRows(CRect(0, y, w, y + 1), row.data(), w);
        for (const std::uint32_t c : row)
            *p++ = static_cast<std::uint8_t>(((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
    }
    return out;
}

py::array Transform(py::handle image, py::handle origin, py::handle axis, py::handle mode,
                    py::handle method, py::handle step, py::handle lineWidth, py::handle threads,
                    bool raw) {
    const std::string cmd = "transform";
    TransformSettings t;
    OptionWords words;
    words.Transform(mode, method, step, lineWidth, threads);
    if (origin.is_none() && axis.is_none())
        words.Flag("--auto-axis", true);
    else
        words.Value("--origin", origin).Value("--axis", axis);
    words.TakeInto(cmd, TransformSettingsOptions(&t));
    std::string error;
    Check(CheckTransformSettings(cmd, t, &error), error);

    CDibPtr original = ImageArgument(cmd, image);
    CPoint ptOrigin, ptAxis;
    const std::string tooSmall = ResolveAxis(t.axis, original->GetSize(), &ptOrigin, &ptAxis);
    if (!tooSmall.empty()) ThrowValue(cmd + ": " + tooSmall);
    std::atomic<int> nStop{0};
    if (raw) {
        const int nBits = ResultBitCount(*original);
        if (nBits == 0) throw std::bad_alloc();
        py::array_t<double> out({original->GetHeight(), original->GetWidth()});
        double* p = out.mutable_data();
        TransformResult r;
        RunInterruptible(nStop, [&] {
            r = RunLineTransformValues(*original, nBits, ptOrigin, ptAxis, t.params, p, nStop,
                                       nullptr, t.nThreads);
        });
        RaiseTransformOutcome(cmd, r);
        return out;
    }
    PictureTransform r;
    RunInterruptible(nStop, [&] {
        r = TransformPicture(*original, ptOrigin, ptAxis, t.params, nStop, nullptr, t.nThreads);
    });
    RaiseTransformOutcome(cmd, r.outcome);
    return ResultLevels(*r.result);
}

py::array Rewrite(const std::string& cmd, int nJob, py::handle image, py::handle range,
                  py::handle n) {
    RewriteSettings settings;
    OptionWords words;
    words.Value("--range", range);
    if (nJob == JOB_POWER) words.Value("--n", n);
    words.TakeInto(cmd, nJob == JOB_POWER ? PowerOptions(&settings) : InvertOptions(&settings));
    CMemoryJobHost host;
    host.m_pDibResult = ImageArgument(cmd, image);
    std::string error;
    Check(ApplyRewriteSettings(cmd, settings, &host, &error), error);
    {
        py::gil_scoped_release release;
        RunJobHeadless(host, nJob);
    }
    return DibToArray(*host.m_pDibResult);
}

py::tuple Profiles(py::handle image, py::handle range, py::handle method) {
    const std::string cmd = "profile";
    std::optional<CRect> rc;
    CMemoryJobHost host;
    OptionWords()
        .Value("--range", range)
        .Value("--method", method)
        .TakeInto(cmd, {RangeOption(&rc), ProfileMethodOption("--method", &host.m_nProfileMethod)});
    host.m_pDibResult = ImageArgument(cmd, image);
    const int w = host.m_pDibResult->GetWidth(), h = host.m_pDibResult->GetHeight();
    std::string error;
    if (rc) {
        Check(CheckRangeInside(cmd, *rc, w, h, &error), error);
        host.m_rcRange = *rc;
    }
    // The profile arrays take the original's width; here the result stands for it.
    host.m_pDibOriginal = CDib::CloneDib(host.m_pDibResult->GetSize(), host.m_pDibResult.get());
    if (!host.m_pDibOriginal) throw std::bad_alloc();
    {
        py::gil_scoped_release release;
        RunJobHeadless(host, JOB_PROFILE);
    }
    py::array_t<std::int32_t> x(w), y(h);
    if (host.m_pnProfileX) std::copy_n(host.m_pnProfileX.get(), w, x.mutable_data());
    if (host.m_pnProfileY) std::copy_n(host.m_pnProfileY.get(), h, y.mutable_data());
    return py::make_tuple(x, y);
}

py::dict Extreme(py::handle image, py::handle range, py::handle method, py::handle origin,
                 py::handle axis, py::handle mode) {
    const std::string cmd = "extreme";
    ExtremeSettings settings;
    OptionWords()
        .Value("--range", range)
        .Value("--method", method)
        .Value("--origin", origin)
        .Value("--axis", axis)
        .Value("--mode", mode)
        .TakeInto(cmd, ExtremeOptions(&settings));
    std::string error;
    Check(CheckExtremeSettings(cmd, settings, &error), error);
    CMemoryJobHost host;
    host.m_pDibResult = ImageArgument(cmd, image);
    Check(ApplyExtremeSettings(cmd, settings, &host, &error), error);
    {
        py::gil_scoped_release release;
        RunJobHeadless(host, JOB_EXTREME);
    }
    py::dict d;
    d["x"] = host.m_ptExtreme.x;
    d["y"] = host.m_ptExtreme.y;
    const ExtremeReadout& r = host.m_lastReadout;
    if (settings.origin && r.status == ExtremeReadout::Status::kDone) {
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
    if (!ok) ThrowOs(error);
}

// One found line as a dict of the CSV's fields, and its segments (x1, y1, x2, y2, length) when
// they were asked for.
py::dict LineRecord(const FoundLine& l, bool bSegments) {
    py::dict d;
    d["rank"] = l.nRank;
    for (const auto& [name, v] : {std::pair{"angle_deg", l.dAngle},
                                  {"offset_px", l.dOffset},
                                  {"column", l.dColumn},
                                  {"row", l.dRow},
                                  {"strength", l.dStrength},
                                  {"angle_sd", l.dAngleSd},
                                  {"offset_sd", l.dOffsetSd},
                                  {"x1", l.x1},
                                  {"y1", l.y1},
                                  {"x2", l.x2},
                                  {"y2", l.y2}})
        d[name] = v;
    py::list segs;
    for (const LineSegment& g : l.segments)
        segs.append(py::make_tuple(g.x1, g.y1, g.x2, g.y2, g.dLength));
    d["segments"] = bSegments ? py::object(segs) : py::object(py::none());
    return d;
}

py::list FindLinesPy(py::handle image, py::handle origin, py::handle axis, py::handle mode,
                     py::handle method, py::handle step, py::handle lineWidth, py::handle count,
                     py::handle angleStep, py::handle minAngle, py::handle minOffset,
                     py::handle threshold, bool light, bool segments, py::handle minLength,
                     py::handle maxGap, py::handle threads) {
    const std::string cmd = "lines";
    LinesSettings settings;
    OptionWords words;
    words.Transform(mode, method, step, lineWidth, threads);
    words.Value("--origin", origin).Value("--axis", axis).Value("--count", count);
    words.Value("--angle-step", angleStep).Value("--min-angle", minAngle);
    words.Value("--min-offset", minOffset).Value("--threshold", threshold);
    words.Flag("--light", light).Flag("--segments", segments);
    words.Value("--min-length", minLength).Value("--max-gap", maxGap);
    words.TakeInto(cmd, LinesSettingsOptions(&settings));
    std::string error;
    Check(CheckLinesSettings(cmd, &settings, &error), error);

    CDibPtr original = ImageArgument(cmd, image);
    CPoint ptOrigin, ptAxis;
    const std::string tooSmall =
        ResolveAxis(settings.t.axis, original->GetSize(), &ptOrigin, &ptAxis);
    if (!tooSmall.empty()) ThrowValue(cmd + ": " + tooSmall);
    std::atomic<int> nStop{0};
    FindResult r;
    RunInterruptible(nStop, [&] {
        r = FindLines(*original, ptOrigin, ptAxis, settings.finder, nStop, nullptr,
                      settings.t.nThreads);
    });
    if (r.status == FindStatus::kRefused) ThrowValue(cmd + ": " + r.message);
    if (r.status == FindStatus::kFailed) {
        PyErr_SetString(PyExc_MemoryError, (cmd + ": " + r.message).c_str());
        throw py::error_already_set();
    }
    py::list out;
    for (const FoundLine& l : r.lines)
        out.append(LineRecord(l, settings.finder.bSegments));
    return out;
}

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
    m.def("find_lines", &FindLinesPy, arg("image"), arg("origin"), arg("axis"), arg("mode"),
          arg("method"), arg("step"), arg("line_width"), arg("count"), arg("angle_step"),
          arg("min_angle"), arg("min_offset"), arg("threshold"), arg("light"), arg("segments"),
          arg("min_length"), arg("max_gap"), arg("threads"));
    m.attr("LINES_CSV_HEADER") = kLinesCsvHeader;
    // Every picture kind ortax-cli reads, before any call reads one.
    InstallPictureImport();
}
