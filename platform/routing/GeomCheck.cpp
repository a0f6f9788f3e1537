#include "platform/routing/GeomCheck.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/routing/detail/Geometry.h"

namespace geomcheck {
namespace {

namespace rd = routing::detail;

constexpr int kEdgeY = -61;

enum EndKind { kPort, kEdge, kFree };

struct EndInfo {
  EndKind kind = kFree;
  int dir = rd::kNoDir;  // port: outward normal; edge: heading into the drawing
  int rect = -1;
};

rd::IRect ToI(const Rect& r) {
  return rd::IRect{std::min(r.xMin, r.xMax), std::max(r.xMin, r.xMax), std::min(r.yMin, r.yMax),
                   std::max(r.yMin, r.yMax)};
}

EndInfo ClassifyEnd(const Scene& s, const std::vector<rd::IRect>& rects, Point p, bool given) {
  EndInfo e;
  const bool edgeMark = given && p.y == kEdgeY;
  if (!edgeMark) {
    for (size_t i = 0; i < rects.size(); ++i) {
      const int f = rd::FaceOf(rects[i], p.x, p.y);
      if (f != rd::kNoDir) {
        e.kind = kPort;
        e.dir = f;
        e.rect = static_cast<int>(i);
        return e;
      }
    }
  }
  if (edgeMark || (!given && (p.x == 1 || p.x == s.width - 2))) {
    e.kind = kEdge;
    e.dir = (int64_t{p.x} * 2 <= s.width) ? rd::kEast : rd::kWest;
  }
  return e;
}

struct Seg {
  int path;
  int index;
  bool horizontal;
  int c;  // the constant coordinate
  int a;  // smaller varying coordinate
  int b;  // larger varying coordinate
};

void Add(Report& r, int path, Fault f, std::string detail, int other = -1) {
  r.findings.push_back(Finding{path, other, f, std::move(detail)});
}

std::string PointText(rd::Pt p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

}  // namespace

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kTooFewVertices:
      return "too-few-vertices";
    case Fault::kNotOrthogonal:
      return "not-orthogonal";
    case Fault::kZeroLength:
      return "zero-length-segment";
    case Fault::kRedundantVertex:
      return "redundant-vertex";
    case Fault::kWrongStart:
      return "wrong-start";
    case Fault::kWrongEnd:
      return "wrong-end";
    case Fault::kBadStub:
      return "bad-stub";
    case Fault::kThroughRect:
      return "through-rectangle";
    case Fault::kInClearance:
      return "inside-clearance";
    case Fault::kEndInsideRect:
      return "end-inside-rectangle";
    case Fault::kEndCrowded:
      return "end-crowded";
    case Fault::kCollinearOverlap:
      return "collinear-overlap";
    case Fault::kSharedEndOverlap:
      return "shared-end-overlap";
    case Fault::kTagInsideRect:
      return "tag-inside-rectangle";
  }
  return "unknown";
}

int BendLowerBound(const Scene& scene, const PathInput& path) {
  std::vector<rd::IRect> rects;
  for (const Rect& r : scene.rects) rects.push_back(ToI(r));
  Point s, t;
  if (path.hasEnds) {
    s = path.start;
    t = path.end;
  } else {
    if (path.vertices.size() < 2) return 0;
    s = path.vertices.front();
    t = path.vertices.back();
  }
  const EndInfo es = ClassifyEnd(scene, rects, s, path.hasEnds);
  const EndInfo et = ClassifyEnd(scene, rects, t, path.hasEnds);
  const int sdir = es.kind == kFree ? rd::kNoDir : es.dir;
  const int arrive = et.kind == kFree ? rd::kNoDir : rd::Opposite(et.dir);
  const int64_t dx = int64_t{t.x} - s.x;
  // An edge end takes any y: straight across between opposite edges, a turn back between two
  // ends on one edge.
  if (es.kind == kEdge || et.kind == kEdge) {
    int best = 4;
    for (int d : {-1, 0, 1}) best = std::min(best, rd::MinBends(sdir, dx, d, arrive));
    return best;
  }
  return rd::MinBends(sdir, dx, int64_t{t.y} - s.y, arrive);
}

Report Check(const Scene& scene) {
  Report rep;
  std::vector<rd::IRect> rects;
  for (const Rect& r : scene.rects) rects.push_back(ToI(r));
  const int c = std::max(0, scene.clearance);
  std::vector<Seg> segs;
  rep.paths = static_cast<int>(scene.paths.size());

  for (size_t pi = 0; pi < scene.paths.size(); ++pi) {
    const int id = static_cast<int>(pi);
    const PathInput& in = scene.paths[pi];
    std::vector<rd::Pt> v;
    for (const Point& p : in.vertices) v.push_back(rd::Pt{p.x, p.y});
    const size_t n = v.size();
    rep.vertices += static_cast<int>(n);
    if (in.hasTag) {
      ++rep.tags;
      for (const rd::IRect& r : rects) {
        if (in.tag.x >= r.xMin && in.tag.x <= r.xMax && in.tag.y >= r.yMin && in.tag.y <= r.yMax) {
          ++rep.tagsInsideRects;
          Add(rep, id, Fault::kTagInsideRect, PointText(rd::Pt{in.tag.x, in.tag.y}));
          break;
        }
      }
    }
    if (n < 2) {
      const bool point = n == 1 && in.hasEnds && in.start.x == in.end.x && in.start.y == in.end.y &&
                         in.start.y != kEdgeY && v[0] == rd::Pt{in.start.x, in.start.y};
      if (!point) {
        ++rep.invalidPaths;
        ++rep.notOrthogonal;
        Add(rep, id, Fault::kTooFewVertices, std::to_string(n));
      }
      continue;
    }
    bool shapeFault = false, endsFault = false, stubFault = false, through = false, near = false;
    for (size_t i = 1; i < n; ++i) {
      const rd::Pt a = v[i - 1], b = v[i];
      if (a == b) {
        shapeFault = true;
        Add(rep, id, Fault::kZeroLength, "at vertex " + std::to_string(i));
      } else if (a.x != b.x && a.y != b.y) {
        shapeFault = true;
        Add(rep, id, Fault::kNotOrthogonal, PointText(a) + " to " + PointText(b));
      }
      if (i + 1 < n) {
        const rd::Pt d = v[i + 1];
        if ((a.x == b.x && b.x == d.x) || (a.y == b.y && b.y == d.y)) {
          shapeFault = true;
          Add(rep, id, Fault::kRedundantVertex, PointText(b));
        }
      }
    }
    const Point sGiven = in.hasEnds ? in.start : Point{v.front().x, v.front().y};
    const Point tGiven = in.hasEnds ? in.end : Point{v.back().x, v.back().y};
    if (in.hasEnds) {
      auto matches = [&](Point want, rd::Pt got) {
        if (want.y == kEdgeY) return got.x == want.x && got.y >= 0 && got.y < scene.height;
        return got.x == want.x && got.y == want.y;
      };
      if (!matches(in.start, v.front())) {
        endsFault = true;
        Add(rep, id, Fault::kWrongStart, PointText(v.front()));
      }
      if (!matches(in.end, v.back())) {
        endsFault = true;
        Add(rep, id, Fault::kWrongEnd, PointText(v.back()));
      }
    }
    const EndInfo es = ClassifyEnd(scene, rects, sGiven, in.hasEnds);
    const EndInfo et = ClassifyEnd(scene, rects, tGiven, in.hasEnds);

    // Stubs: the first segment leaves along the start's normal, the last enters against the
    // end's normal, each at least the clearance long (edge ends: straight into the drawing).
    if (!shapeFault) {
      const int d0 = rd::SegmentDir(v[0], v[1]);
      const int d1 = rd::SegmentDir(v[n - 2], v[n - 1]);
      const int64_t l0 = std::abs(int64_t{v[1].x} - v[0].x) + std::abs(int64_t{v[1].y} - v[0].y);
      const int64_t l1 =
          std::abs(int64_t{v[n - 1].x} - v[n - 2].x) + std::abs(int64_t{v[n - 1].y} - v[n - 2].y);
      if (es.kind != kFree && (d0 != es.dir || (es.kind == kPort && l0 < c))) {
        stubFault = true;
        Add(rep, id, Fault::kBadStub, "start");
      }
      if (et.kind != kFree && (d1 != rd::Opposite(et.dir) || (et.kind == kPort && l1 < c))) {
        stubFault = true;
        Add(rep, id, Fault::kBadStub, "end");
      }
    }

    // Ends that allow no clear path.
    bool endFault = false;
    auto checkEnd = [&](const EndInfo& e, rd::Pt p) {
      if (e.kind == kEdge) return;
      for (size_t k = 0; k < rects.size(); ++k) {
        const rd::IRect& r = rects[k];
        if (p.x > r.xMin && p.x < r.xMax && p.y > r.yMin && p.y < r.yMax) {
          endFault = true;
          Add(rep, id, Fault::kEndInsideRect, PointText(p));
          return;
        }
      }
      if (e.kind != kPort) return;
      // Saturated: an end can lie at the ends of the int range.
      auto step = [&](int v, int d) {
        return static_cast<int>(std::clamp<int64_t>(int64_t{v} + int64_t{d} * c, INT_MIN, INT_MAX));
      };
      const rd::Pt tip{step(p.x, rd::DirDx(e.dir)), step(p.y, rd::DirDy(e.dir))};
      const int x1 = std::min(p.x, tip.x), x2 = std::max(p.x, tip.x);
      const int y1 = std::min(p.y, tip.y), y2 = std::max(p.y, tip.y);
      for (size_t k = 0; k < rects.size(); ++k) {
        if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, rects[k], 0)) {
          endFault = true;
          Add(rep, id, Fault::kEndInsideRect, "stub at " + PointText(p));
          return;
        }
      }
      for (size_t k = 0; k < rects.size(); ++k) {
        const rd::IRect& r = rects[k];
        if (static_cast<int>(k) == e.rect) continue;
        const int64_t cc = c;  // rectangles can lie at the ends of the int range
        if (tip.x > r.xMin - cc && tip.x < r.xMax + cc && tip.y > r.yMin - cc &&
            tip.y < r.yMax + cc) {
          endFault = true;
          Add(rep, id, Fault::kEndCrowded, "stub at " + PointText(p));
          return;
        }
      }
    };
    checkEnd(es, rd::Pt{sGiven.x, sGiven.y});
    checkEnd(et, rd::Pt{tGiven.x, tGiven.y});

    // Clearance, with the stubs at port ends exempt from it (they still may not enter a
    // rectangle).
    if (!shapeFault) {
      for (size_t i = 1; i < n; ++i) {
        rd::Pt a = v[i - 1], b = v[i];
        const int dir = rd::SegmentDir(a, b);
        const int64_t len = std::abs(int64_t{b.x} - a.x) + std::abs(int64_t{b.y} - a.y);
        std::vector<std::pair<rd::Pt, rd::Pt>> stubs;
        int64_t trimA = (i == 1 && es.kind == kPort) ? std::min<int64_t>(c, len) : 0;
        int64_t trimB = (i == n - 1 && et.kind == kPort) ? std::min<int64_t>(c, len) : 0;
        const rd::Pt a2{static_cast<int>(a.x + rd::DirDx(dir) * trimA),
                        static_cast<int>(a.y + rd::DirDy(dir) * trimA)};
        const rd::Pt b2{static_cast<int>(b.x - rd::DirDx(dir) * trimB),
                        static_cast<int>(b.y - rd::DirDy(dir) * trimB)};
        if (trimA > 0) stubs.emplace_back(a, a2);
        if (trimB > 0) stubs.emplace_back(b2, b);
        auto box = [](rd::Pt p, rd::Pt q) {
          return std::make_tuple(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                                 std::max(p.y, q.y));
        };
        const bool restExists = trimA + trimB < len;
        for (size_t k = 0; k < rects.size(); ++k) {
          const rd::IRect& r = rects[k];
          if (restExists) {
            auto [x1, y1, x2, y2] = box(a2, b2);
            if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, r, 0)) {
              if (!through) Add(rep, id, Fault::kThroughRect, "segment " + std::to_string(i));
              through = true;
            } else if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, r, c)) {
              if (!near) Add(rep, id, Fault::kInClearance, "segment " + std::to_string(i));
              near = true;
            }
          }
          for (const auto& st : stubs) {
            auto [x1, y1, x2, y2] = box(st.first, st.second);
            if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, r, 0)) {
              if (!through) Add(rep, id, Fault::kThroughRect, "stub " + std::to_string(i));
              through = true;
            }
          }
        }
      }
    }
    if (shapeFault) ++rep.notOrthogonal;
    if (endsFault) ++rep.wrongEnds;
    if (stubFault) ++rep.badStubs;
    if (through) ++rep.throughRect;
    if (near) ++rep.inClearance;
    if (shapeFault || endsFault || stubFault) {
      ++rep.invalidPaths;
    } else if (through || near) {
      if (endFault) {
        ++rep.endFaultPaths;
      } else {
        ++rep.invalidPaths;
      }
    } else if (endFault) {
      ++rep.endFaultPaths;
    }

    rep.bends += static_cast<int>(n) - 2;
    rep.bendLowerBound += BendLowerBound(scene, in);
    rep.manhattanLength +=
        std::abs(int64_t{v.back().x} - v.front().x) + std::abs(int64_t{v.back().y} - v.front().y);
    for (size_t i = 1; i < n; ++i) {
      const rd::Pt a = v[i - 1], b = v[i];
      rep.totalLength += std::abs(int64_t{b.x} - a.x) + std::abs(int64_t{b.y} - a.y);
      if (a == b || (a.x != b.x && a.y != b.y)) continue;
      const bool h = a.y == b.y;
      segs.push_back(Seg{id, static_cast<int>(i), h, h ? a.y : a.x,
                         h ? std::min(a.x, b.x) : std::min(a.y, b.y),
                         h ? std::max(a.x, b.x) : std::max(a.y, b.y)});
    }
  }

  // Overlaps and close parallels, per line coordinate.
  std::map<std::pair<bool, int>, std::vector<const Seg*>> byLine;
  for (const Seg& s : segs) byLine[{s.horizontal, s.c}].push_back(&s);
  for (auto& [key, list] : byLine) {
    std::sort(list.begin(), list.end(), [](const Seg* l, const Seg* r) {
      return std::tie(l->a, l->b, l->path) < std::tie(r->a, r->b, r->path);
    });
  }
  auto endsOf = [&](int p) {
    const auto& vs = scene.paths[static_cast<size_t>(p)].vertices;
    return std::make_pair(vs.front(), vs.back());
  };
  auto same = [](Point l, Point r) { return l.x == r.x && l.y == r.y; };
  for (auto& [key, list] : byLine) {
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size() && list[j]->a < list[i]->b; ++j) {
        const Seg& s1 = *list[i];
        const Seg& s2 = *list[j];
        if (s1.path == s2.path) continue;
        const int lo = std::max(s1.a, s2.a), hi = std::min(s1.b, s2.b);
        if (hi <= lo) continue;
        const auto [f1, l1] = endsOf(s1.path);
        const auto [f2, l2] = endsOf(s2.path);
        bool shared = false;
        for (Point p : {f1, l1}) {
          if (!same(p, f2) && !same(p, l2)) continue;
          const int along = key.first ? p.x : p.y;
          const int fixed = key.first ? p.y : p.x;
          if (fixed == key.second && along >= lo && along <= hi) shared = true;
        }
        if (shared) {
          ++rep.sharedEndOverlaps;
          Add(rep, s1.path, Fault::kSharedEndOverlap, "length " + std::to_string(int64_t{hi} - lo),
              s2.path);
        } else {
          ++rep.collinearOverlaps;
          Add(rep, s1.path, Fault::kCollinearOverlap,
              std::string(key.first ? "y=" : "x=") + std::to_string(key.second) + " length " +
                  std::to_string(int64_t{hi} - lo),
              s2.path);
        }
      }
    }
  }
  for (const Seg& s : segs) {
    for (int k = 1; k < scene.spacing && s.c <= INT_MAX - k; ++k) {
      auto it = byLine.find({s.horizontal, s.c + k});
      if (it == byLine.end()) continue;
      for (const Seg* o : it->second) {
        if (o->path != s.path && std::min(s.b, o->b) > std::max(s.a, o->a)) ++rep.closeParallels;
      }
    }
  }

  // Crossings: points where a horizontal segment of one line meets a vertical one of another,
  // other than an end point the two lines share.
  std::vector<const Seg*> verticals;
  for (const Seg& s : segs)
    if (!s.horizontal) verticals.push_back(&s);
  std::sort(verticals.begin(), verticals.end(),
            [](const Seg* l, const Seg* r) { return l->c < r->c; });
  std::set<std::tuple<int, int, int, int>> points;
  for (const Seg& h : segs) {
    if (!h.horizontal) continue;
    auto it = std::lower_bound(verticals.begin(), verticals.end(), h.a,
                               [](const Seg* s, int x) { return s->c < x; });
    for (; it != verticals.end() && (*it)->c <= h.b; ++it) {
      const Seg& w = **it;
      if (w.path == h.path || h.c < w.a || h.c > w.b) continue;
      const Point at{w.c, h.c};
      const auto [f1, l1] = endsOf(h.path);
      const auto [f2, l2] = endsOf(w.path);
      const bool atEnd1 = same(at, f1) || same(at, l1);
      const bool atEnd2 = same(at, f2) || same(at, l2);
      if (atEnd1 && atEnd2) continue;
      points.insert({std::min(h.path, w.path), std::max(h.path, w.path), at.x, at.y});
    }
  }
  rep.crossings = static_cast<int>(points.size());

  const int counted = std::max(1, rep.paths);
  rep.meanBends = static_cast<double>(rep.bends) / counted;
  rep.meanBendLowerBound = static_cast<double>(rep.bendLowerBound) / counted;
  rep.meanExcessBends = rep.meanBends - rep.meanBendLowerBound;
  rep.lengthRatio =
      rep.manhattanLength > 0 ? static_cast<double>(rep.totalLength) / rep.manhattanLength : 0.0;
  return rep;
}

namespace {

nlohmann::json Summary(const Report& r) {
  return nlohmann::json{{"paths", r.paths},
                        {"vertices", r.vertices},
                        {"invalidPaths", r.invalidPaths},
                        {"endFaultPaths", r.endFaultPaths},
                        {"notOrthogonal", r.notOrthogonal},
                        {"wrongEnds", r.wrongEnds},
                        {"badStubs", r.badStubs},
                        {"throughRect", r.throughRect},
                        {"inClearance", r.inClearance},
                        {"collinearOverlaps", r.collinearOverlaps},
                        {"sharedEndOverlaps", r.sharedEndOverlaps},
                        {"closeParallels", r.closeParallels},
                        {"crossings", r.crossings},
                        {"bends", r.bends},
                        {"bendLowerBound", r.bendLowerBound},
                        {"meanBends", r.meanBends},
                        {"meanBendLowerBound", r.meanBendLowerBound},
                        {"meanExcessBends", r.meanExcessBends},
                        {"totalLength", r.totalLength},
                        {"manhattanLength", r.manhattanLength},
                        {"lengthRatio", r.lengthRatio},
                        {"tags", r.tags},
                        {"tagsInsideRects", r.tagsInsideRects}};
}

}  // namespace

std::string ReportJson(const Report& report, bool withFindings) {
  nlohmann::json j = Summary(report);
  if (withFindings) {
    nlohmann::json list = nlohmann::json::array();
    for (const Finding& f : report.findings) {
      nlohmann::json e{{"path", f.path}, {"fault", FaultName(f.fault)}, {"detail", f.detail}};
      if (f.other >= 0) e["other"] = f.other;
      list.push_back(std::move(e));
    }
    j["findings"] = std::move(list);
  }
  return j.dump(2);
}

std::string ReportText(const Report& r) {
  std::ostringstream out;
  char buf[64];
  out << "lines: " << r.paths << " (" << r.vertices << " vertices)\n";
  out << "invalid lines: " << r.invalidPaths << " (not orthogonal " << r.notOrthogonal
      << ", wrong ends " << r.wrongEnds << ", bad stubs " << r.badStubs << ", through "
      << r.throughRect << ", in clearance " << r.inClearance << ")\n";
  out << "lines with impossible ends: " << r.endFaultPaths << "\n";
  out << "collinear overlaps: " << r.collinearOverlaps << " (plus " << r.sharedEndOverlaps
      << " at shared ends)\n";
  out << "close parallels: " << r.closeParallels << "\n";
  out << "crossings: " << r.crossings << "\n";
  std::snprintf(buf, sizeof buf, "%.3f", r.meanBends);
  out << "bends: " << r.bends << " (mean " << buf;
  std::snprintf(buf, sizeof buf, "%.3f", r.meanBendLowerBound);
  out << ", least possible " << buf;
  std::snprintf(buf, sizeof buf, "%.3f", r.meanExcessBends);
  out << ", excess " << buf << ")\n";
  std::snprintf(buf, sizeof buf, "%.3f", r.lengthRatio);
  out << "length: " << r.totalLength << " against " << r.manhattanLength << " Manhattan (ratio "
      << buf << ")\n";
  out << "tags: " << r.tags << " (" << r.tagsInsideRects << " inside rectangles)\n";
  for (const Finding& f : r.findings) {
    out << "  line " << f.path;
    if (f.other >= 0) out << " with line " << f.other;
    out << ": " << FaultName(f.fault);
    if (!f.detail.empty()) out << " (" << f.detail << ")";
    out << "\n";
  }
  return out.str();
}

}  // namespace geomcheck
