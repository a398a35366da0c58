#!/usr/bin/env python3
"""The planner's scheduling run, step by step as the planner works, to
check the C++ kernels against: free time and day weights,
the day range and minutes left, automatic and manual planning, catching up,
clock times and chore occurrences.

Reads a JSON list of school years on standard input and prints, for each,
the results as lines of words, every number as float.hex. Written plainly:
every walk runs over every day, every sum from its start, lists change by
insert and delete, so the kernels' faster structure is checked against it.

The team's decisions for the cases the planner leaves open are marked
DECIDED."""
import datetime
import json
import math
import struct
import sys

EPS = 0.0001


# ---- comparison with the tolerance, real division --------------------------

def cmp(a, b):
    if a != a or b != b:
        return -2
    d = a - b
    if d != d or abs(d) <= EPS:
        return 0
    return -1 if d < 0 else 1


def eq(a, b): return cmp(a, b) == 0
def ne(a, b): return cmp(a, b) in (-1, 1)
def lt(a, b): return cmp(a, b) == -1
def le(a, b): return cmp(a, b) in (-1, 0)
def gt(a, b): return cmp(a, b) == 1
def ge(a, b): return cmp(a, b) in (0, 1)


def div(a, b):
    if b == 0:
        if a == 0 or a != a:
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def floor(x): return float(math.floor(x))


# ---- dates: days since 30 December 1899 ------------------------------------

EPOCH = datetime.date(1899, 12, 30)


def civil(d): return EPOCH + datetime.timedelta(days=int(math.floor(d)))
def weekday(d): return float((civil(d).weekday() + 1) % 7)   # 0 Sunday
def day_of_year(d): return float(civil(d).timetuple().tm_yday)
def day_of_month(d): return float(civil(d).day)


# ---- the runtime's path (single precision) ---------------------------------

def f32(x): return struct.unpack('f', struct.pack('f', x))[0]


class Path:
    """A path as the runtime keeps it: defining points and internal points
    in single precision; smooth kind subdivides quadratic pieces."""

    def __init__(self):
        self.points = []
        self.kind, self.closed, self.precision = 0, True, 4
        self.compute()

    def set_kind(self, k): self.kind = k if k in (0, 1) else 0; self.compute()
    def set_closed(self, c): self.closed = c; self.compute()

    def set_precision(self, p):
        self.precision = 0 if p < 1 else 8 if p > 8 else p
        self.compute()

    def add_point(self, x, y, speed):
        self.points.append((f32(x), f32(y), f32(speed)))
        self.compute()

    @staticmethod
    def mid(a, b): return tuple(f32(f32(a[i] + b[i]) / 2) for i in range(3))

    def handle_piece(self, depth, a, b, c):
        if depth == 0:
            return
        m = tuple(f32(f32(f32(a[i] + f32(2 * b[i])) + c[i]) / 4) for i in range(3))
        if f32(f32(f32(b[0] - a[0]) * f32(b[0] - a[0])) + f32(f32(b[1] - a[1]) * f32(b[1] - a[1]))) > 16:
            self.handle_piece(depth - 1, a, self.mid(a, b), m)
        self.internal.append(m)
        if f32(f32(f32(b[0] - c[0]) * f32(b[0] - c[0])) + f32(f32(b[1] - c[1]) * f32(b[1] - c[1]))) > 16:
            self.handle_piece(depth - 1, m, self.mid(b, c), c)

    def compute(self):
        self.internal = []
        p, n = self.points, len(self.points)
        if self.kind == 1:
            if n > 0:
                if not self.closed:
                    self.internal.append(p[0])
                pieces = n if self.closed else n - 2
                for i in range(max(pieces, 0)):
                    self.handle_piece(self.precision, self.mid(p[i % n], p[(i + 1) % n]), p[(i + 1) % n],
                                      self.mid(p[(i + 1) % n], p[(i + 2) % n]))
                if self.closed:
                    if self.internal:
                        self.internal.append(self.internal[0])
                else:
                    self.internal.append(p[n - 1])
        else:
            self.internal = list(p)
            if self.closed and p:
                self.internal.append(p[0])
        self.lengths = [0.0] * len(self.internal)
        for i in range(1, len(self.internal)):
            dx = f32(self.internal[i][0] - self.internal[i - 1][0])
            dy = f32(self.internal[i][1] - self.internal[i - 1][1])
            self.lengths[i] = f32(self.lengths[i - 1] + f32(math.sqrt(f32(f32(dx * dx) + f32(dy * dy)))))
        self.length = self.lengths[-1] if len(self.internal) >= 2 else 0.0

    def get_y(self, t):
        t = f32(t)
        q = self.internal
        if not q:
            return 0.0
        if len(q) == 1 or self.length == 0 or t <= 0:
            return q[0][1]
        if t >= 1:
            return q[-1][1]
        d = f32(t * self.length)
        j = len(q) - 2
        for k in range(len(q) - 1):
            if d < self.lengths[k + 1]:
                j = k
                break
        seg = f32(self.lengths[j + 1] - self.lengths[j])
        if seg == 0:
            return q[j][1]
        f = f32(f32(d - self.lengths[j]) / seg)
        return f32(q[j][1] + f32(f32(q[j + 1][1] - q[j][1]) * f))


def curve_path(curve):
    path = Path()
    path.set_kind(1)
    path.set_closed(False)
    path.set_precision(2)
    # DECIDED: rows that are not two numbers read as no curve.
    good = curve is not None and curve['is_array'] and curve['pairs'] and len(curve['points']) > 0
    for x, y in (curve['points'] if good else [(0, 0), (1, 0)]):
        path.add_point(x, y, 100)
    return path


# ---- chores -------------------------------------------------------------------

def set_chores(w, first, last):
    chores, expanded, raw = w['chores'], [], []
    for i, row in enumerate(chores):
        for who in row['assignees']:
            if who != w['user']:
                continue
            if row['rotate']:
                continue
            S = max(row['first'], first)
            E = min(row['last'], last)
            if eq(E, -1):
                E = last
            if row['repeat'] == 'daily':
                for k in range(7):
                    if row['weekdays'][k]:
                        D = k - weekday(S)
                        date = S + D + 7 if lt(D, 0) else S + D
                        while le(date, E):
                            raw.append([date, i])
                            date += 7
            else:
                d = S
                while le(d, E):
                    for v in row['month_days']:
                        if eq(day_of_month(d) - 1, v):
                            raw.append([d, i])
                    d += 1
    # DECIDED: pairs of one date keep table order (a stable sort).
    raw.sort(key=lambda p: -p[0])
    r = 0
    while r < len(raw):
        d = raw[r][0]
        before, after, custom = [], [], []
        while r < len(raw) and eq(raw[r][0], d):
            i = raw[r][1]
            when = chores[i]['time']
            (before if when == 'before' else after if when == 'after' else custom).append(i)
            r += 1
        if before:
            total = 0.0
            for i in before:
                total += chores[i]['length']
            expanded.append([d, sorted(before), w['prefs']['school_start'] - total])
        if after:
            expanded.append([d, sorted(after), w['prefs']['school_end']])
        groups = []
        for i in custom:
            s = chores[i]['custom']
            e = s + chores[i]['length']
            for g in groups:
                if le(s, g[1]) and ge(e, g[0]):
                    g[2].append(i)
                    g[0] = min(g[0], s)
                    g[1] = max(g[1], e)
                    break
            else:
                groups.append([s, e, [i]])
        for g in groups:
            expanded.append([d, g[2], g[0]])
    w['chores_expanded'] = expanded


# ---- day range and minutes left ---------------------------------------------

def blocking(ev): return ne(ev['start_date'], -1) and not ev['ical'] and not ev['neutral']


def get_courses_max_range(w):
    E, L = -1.0, -1.0
    considered = w['courses']
    for c in considered:
        if eq(E, -1) or lt(c['start'], E):
            E = c['start']
        for row in c['content']:
            if ne(row['completed'], -1):
                E = min(E, row['completed'])
        if c['type'] == 'automatic':
            if eq(L, -1) or gt(c['end'], L):
                L = c['end']
            for row in c['content']:
                if ne(row['completed'], -1):
                    L = max(L, row['completed'])
    L = max(E, L)
    for c in considered:
        if c['type'] == 'automatic':
            continue
        L = max(L, c['start'])
        L = L + 1
        for row in c['content']:
            if ne(row['due'], -1) or ne(row['completed'], -1):
                L = max(L, row['due'], row['completed'])
        if all(c['off']):
            continue  # DECIDED: no date counts; the walk would not end
        for _ in c['content']:
            while True:
                counts = not c['off'][int(weekday(L))]
                if counts:
                    for ev in w['events']:
                        if blocking(ev) and le(ev['start_date'], L) and le(L, ev['end_date']):
                            counts = False
                L = L + 1
                if counts:
                    break
    L = L + 7 * (len(considered) + 1)
    w['E'], w['L'] = E, L


def time_left_in_schedule(w):
    if eq(w['E'], -1):
        w['time_left'] = []
        return
    n = int(w['L'] - w['E'] + 1)
    w['time_left'] = [0.0] * n
    for d in range(n):
        lst = w['free'][d]
        for k in range(0, len(lst), 2):
            w['time_left'][d] += lst[k + 1] - lst[k]


# ---- free time and weights -------------------------------------------------------

def cut(lst, cs, ce):
    j = 0
    while j < len(lst):
        s, e = lst[j], lst[j + 1]
        if le(cs, s) and ge(ce, e):
            del lst[j]
            del lst[j]
        elif gt(cs, s) and lt(ce, e):
            lst.insert(j + 1, cs)
            lst.insert(j + 2, ce)
            return
        elif gt(cs, s) and lt(cs, e):
            lst[j + 1] = cs
            j += 2
        elif gt(ce, s) and lt(ce, e):
            lst[j] = ce
            return
        else:
            j += 2


def free_time(w):
    get_courses_max_range(w)
    E, L = w['E'], w['L']
    if eq(E, -1) or eq(L, -1):
        return
    set_chores(w, E, L)
    p = w['prefs']
    n = int(L - E + 1)
    for c in w['courses']:
        SS, SE = p['school_start'], p['school_end']
        template = [SS, SE]
        # DECIDED: breaks in order of their start; an unpaired value ignored.
        pairs = [(p['breaks'][k], p['breaks'][k + 1]) for k in range(0, len(p['breaks']) - 1, 2)]
        pairs.sort(key=lambda b: b[0])
        for bs, be in pairs:
            if lt(bs, SE) and gt(be, SS):
                bs, be = max(bs, SS), min(be, SE)
                if le(bs, template[0]):
                    template[0] = max(be, template[0])
                elif lt(be, SE):
                    template.insert(len(template) - 1, bs)
                    template.insert(len(template) - 1, be)
                else:
                    template[-1] = min(bs, template[-1])
        c['free'] = [[] if c['off'][int(weekday(E + d))] else list(template) for d in range(n)]
        for ev in w['events']:
            if not blocking(ev) or not (ge(ev['end_date'], E) and le(ev['start_date'], L)):
                continue
            D = max(ev['start_date'], E)
            while le(D, min(ev['end_date'], L)):
                if eq(ev['start_date'], ev['end_date']):
                    span = (ev['start_time'], ev['end_time'])
                elif eq(D, ev['start_date']):
                    span = (ev['start_time'], 1439)
                elif eq(D, ev['end_date']):
                    span = (0, ev['end_time'])
                else:
                    span = (0, 1439)
                cut(c['free'][int(D - E)], span[0], span[1])
                D += 1
        for occ in w['chores_expanded']:
            total = 0.0
            for k in occ[1]:
                total += w['chores'][k]['length']
            if ge(occ[0], E) and le(occ[0], L):
                cut(c['free'][int(occ[0] - E)], occ[2], occ[2] + total)
        for lst in c['free']:
            j = 0
            while j < len(lst):
                if lt(lst[j + 1] - lst[j], p['min_time_slot']):
                    del lst[j]
                    del lst[j]
                else:
                    j += 2
    h = p['skew_h']
    year = curve_path(p['skew_year'])
    skew = [0.0] * n
    for d in range(n):
        skew[d] = (h / 2 - year.get_y((day_of_year(E + d) - 1) / 365)) / h + p['sens_year']
    week = curve_path(p['skew_week'])
    for d in range(n):
        skew[d] = skew[d] * ((h / 2 - week.get_y(weekday(E + d) / 6)) / h + p['sens_week'])
    for c in w['courses']:
        c['skew'] = [skew[d] for d in range(n)]
    course_curve = curve_path(p['skew_course'])
    for c in w['courses']:
        if c['type'] != 'automatic':
            continue
        s, e = c['start'] - E, c['end'] - E
        if ne(s, e):
            d = s
            while le(d, e):
                if 0 <= d < n:  # DECIDED: nothing outside the arrays
                    c['skew'][int(d)] = c['skew'][int(d)] * (
                        (h / 2 - course_curve.get_y(div(d - s, e - s))) / h + p['sens_course'])
                d += 1
    w['free'] = []
    for d in range(n):
        lst = []
        for c in w['courses']:
            if c['free'][d]:
                lst = list(c['free'][d])
                break
        w['free'].append(lst)
    time_left_in_schedule(w)


def inside(w, day, length):
    """The index of a day in a per-day array of `length`, or None
    (DECIDED: days outside the arrays have no free time and no balance)."""
    d = day - w['E']
    return int(d) if 0 <= d < length else None


# ---- automatic planning ----------------------------------------------------------

def grow(arr, i, hole):
    while len(arr) <= i:
        arr.append(hole() if callable(hole) else hole)


def plan_automatic(w, c):
    P = c['plan'] = {'dates': [], 'was_due': [], 'pct': [], 'pday': [], 'ptime': []}
    rows = c['content']
    n = len(rows)
    if n == 0:
        return
    p = w['prefs']
    ndays = len(c['free'])
    anchors = [[0, c['start'] * 10000 + p['school_start']]]
    flag = False
    dvar = [0.0]

    def day_lists(d):
        i = inside(w, d, ndays)
        return ([], 0.0) if i is None else (c['free'][i], c['skew'][i])

    def put(name, a, value, hole):
        grow(P[name], a, hole)
        P[name][a] = value

    for i in range(n):
        row = rows[i]
        if ne(row['due'], -1):
            anchors.append([i, row['due'] * 10000 + p['school_end'] + i / 1000])
            flag = True
        elif ne(row['completed'], -1):
            anchors.append([i, row['completed'] * 10000 + p['school_end'] + i / 1000])
            flag = True
        elif i == n - 1:
            anchors.append([i, c['end'] * 10000 + p['school_end'] + i / 1000])
            flag = True
        if not flag:
            continue
        first, last = anchors[0], anchors[-1]
        sd = floor(first[1] / 10000)
        sm = floor(first[1] - sd * 10000)
        ed = floor(last[1] / 10000)
        em = floor(last[1] - ed * 10000)
        T = 0.0
        d = sd
        while d <= ed:
            lst, wt = day_lists(d)
            for k in range(0, len(lst), 2):
                s, e = lst[k], lst[k + 1]
                if eq(d, sd) and eq(sd, ed):
                    if lt(s, em) and gt(e, sm):
                        T += (min(em, e) - max(sm, s)) * wt
                elif eq(d, sd) and lt(sd, ed):
                    if gt(e, sm):
                        T += (e - max(sm, s)) * wt
                elif eq(d, ed) and gt(d, sd):
                    if lt(s, em):
                        T += (min(em, e) - s) * wt
                else:
                    T += (e - s) * wt
            d += 1
        dvar[0] = d
        W = 0.0
        for k in range(first[0], last[0] + 1):
            W += rows[k]['minutes']
        ratio = div(W, T)

        def share(a):
            if W == 0:
                return 0.0  # DECIDED: a segment without minutes: shares 0
            return div(rows[a]['minutes'], ratio)

        a = first[0]
        threshold = share(a)
        total = 0.0
        done = False
        d = sd
        while d <= ed and not done:
            lst, wt = day_lists(d)
            for k in range(0, len(lst), 2):
                s, e = lst[k], lst[k + 1]
                if gt(d, sd):
                    ps, pe = s, e
                elif gt(e, sm):
                    ps, pe = max(sm, s), e
                else:
                    ps, pe = 0, 0
                total += (pe - ps) * wt
                while True:
                    if ge(total, threshold):
                        put('dates', a, d, 0.0)
                        put('was_due', a, d, 0.0)
                        grow(P['pct'], a, list)
                        grow(P['pday'], a, list)
                        grow(P['ptime'], a, list)
                        prev = P['pct'][a][-1] if P['pct'][a] else 0
                        P['pct'][a].append(1)
                        P['pday'][a].append(d)
                        P['ptime'][a].append((1 - prev) * rows[a]['minutes'])
                        a += 1
                        if a > n - 1 or a > last[0]:
                            anchors = [[a, d * 10000 + pe - (total - threshold)]]
                            flag = False
                            done = True
                            break
                        total -= (pe - ps) * wt
                        threshold += share(a)
                        total += (pe - ps) * wt
                        continue
                    grow(P['pct'], a, list)
                    grow(P['pday'], a, list)
                    grow(P['ptime'], a, list)
                    j = len(P['pct'][a])
                    prev = P['pct'][a][j - 1] if j else 0
                    pp = 1 - div(threshold - total, share(a))
                    P['pct'][a].append(pp)
                    P['pday'][a].append(d)
                    P['ptime'][a].append((pp - prev) * rows[a]['minutes'])
                    break
                if done:
                    break
            if not done:
                d += 1
        dvar[0] = d
    for nn in range(len(P['pday'])):
        m = 1
        while m < len(P['pday'][nn]):
            if eq(P['pday'][nn][m], P['pday'][nn][m - 1]):
                P['pct'][nn][m - 1] = P['pct'][nn][m]
                P['ptime'][nn][m - 1] += P['ptime'][nn][m]
                del P['pct'][nn][m]
                del P['pday'][nn][m]
                del P['ptime'][nn][m]
            else:
                m += 1
    if len(P['dates']) == n - 1:
        P['dates'].append(dvar[0] - 1)
        put('was_due', n - 1, dvar[0] - 1, 0.0)
    for i in range(n):
        if len(P['pday']) == n:
            for j in range(len(P['pday'][i])):
                k = inside(w, P['pday'][i][j], len(w['time_left']))
                if k is not None:
                    w['time_left'][k] -= P['ptime'][i][j]
        row = rows[i]
        if eq(row['due'], -1) and ne(row['completed'], -1):
            put('dates', i, row['completed'], 0.0)
            put('was_due', i, row['completed'], 0.0)
            for name in ('pct', 'pday', 'ptime'):
                grow(P[name], i, list)
            P['pct'][i] = [1]
            P['pday'][i] = [row['completed']]
            P['ptime'][i] = [row['minutes']]


# ---- manual planning -------------------------------------------------------------

def plan_manual(w, c):
    P = c['plan'] = {'dates': [], 'was_due': [], 'pct': [], 'pday': [], 'ptime': []}
    rows = c['content']
    if not rows:
        return
    p = w['prefs']
    tl = w['time_left']
    date, count = c['start'], 0
    for i, row in enumerate(rows):
        est = row['minutes']
        if eq(row['due'], -1) and eq(row['completed'], -1):
            while True:
                # DECIDED: at or past the end of the balance the search ends.
                if ge(date - w['E'], len(tl)):
                    return
                k = inside(w, date, len(tl))
                usable = False
                if k is not None:
                    usable = ((ge(tl[k] - est, 0) or (gt(est, p['school_end'] - p['school_start'])
                                                      and eq(tl[k], p['school_end'] - p['school_start'])))
                              and not c['off'][int(weekday(date))])
                if not usable:
                    date += 1
                    count = 0
                    continue
                if ge(count, c['per_day']):
                    date += 1
                    count = 0
                    continue
                count += 1
                break
        else:
            own = row['due'] if ne(row['due'], -1) else row['completed']
            if eq(own, date):
                count += 1
            else:
                count = 1
                date = own
        for name, value in (('dates', date), ('was_due', date)):
            grow(P[name], i, 0.0)
            P[name][i] = value
        for name, value in (('pct', [1]), ('pday', [date]), ('ptime', [est])):
            grow(P[name], i, list)
            P[name][i] = value
        k = inside(w, date, len(tl))
        if k is not None:
            tl[k] -= est
    end = 0.0
    for d in P['dates']:
        end = max(end, d)
    c['end'] = end


# ---- catching up -------------------------------------------------------------------

def get_back_on_track(w, c, index):
    rows = c['content']
    if rows and rows[0]['columns'] < 12:
        return
    today = w['today']
    P = c['plan']

    def unticked(r):
        return any(eq(v, 0) for v in r['tasks'])

    if eq(c['dtg'], 0):
        for j, r in enumerate(rows):
            if le(r['planned'], today):
                if unticked(r) and lt(r['planned'], today):
                    w['catch_up'].append([index, j])
        return
    ndays = len(c['free'])
    W = max(c['start'], today)
    F = c['end']
    count = 0
    d = W
    while le(d, c['end']):
        k = inside(w, d, ndays)
        if k is not None and c['free'][k]:
            count += 1
            if eq(count, c['dtg']):
                F = d
                break
        d += 1
    if lt(F, W):
        return
    selection, total = [], 0.0
    for j, r in enumerate(rows):
        if le(r['planned'], today):
            if eq(r['due'], -1) and unticked(r):
                total += r['minutes']
                selection.append(j)
                if lt(r['planned'], today):
                    w['catch_up'].append([index, j])
        else:
            if gt(r['planned'], F):
                break
            if eq(r['due'], -1):
                total += r['minutes']
                selection.append(j)
    caps = []
    d = W
    while le(d, F):
        cap = 0.0
        k = inside(w, d, ndays)
        if k is not None:
            lst = c['free'][k]
            for q in range(0, len(lst), 2):
                cap += (lst[q + 1] - lst[q]) * c['skew'][k]
        caps.append(cap)
        d += 1
    allcap = 0.0
    for cap in caps:
        allcap += cap
    scale = div(allcap, total)
    need = 0.0
    for k in selection:
        r = rows[k]
        weighted = r['minutes'] * scale
        need += weighted
        I = None
        for q in range(len(caps)):
            s = 0.0
            for x in caps[:q + 1]:
                s += x
            if ge(s, need):
                I = q
                break
        if I is None:
            continue
        day = W + I
        grow(P['dates'], k, 0.0)
        P['dates'][k] = day
        r['planned'], r['start12'], r['end13'] = day, 0.0, 0.0
        for name in ('pct', 'pday', 'ptime'):
            grow(P[name], k, list)
        P['pct'][k] = [1]
        P['pday'][k] = [day]
        P['ptime'][k] = [r['minutes']]
        if c['type'] == 'automatic':
            s = 0.0
            for x in caps[:I + 1]:
                s += x
            R = s - need
            t = caps[I]
            H = I - 1
            while H >= 0:
                o = 1 - div(t - R, weighted)
                if not gt(o, 0):
                    break
                P['pct'][k].insert(0, o)
                P['pday'][k].insert(0, W + H)
                t += caps[H]
                H -= 1
            P['ptime'][k] = [(P['pct'][k][h] - (P['pct'][k][h - 1] if h > 0 else 0)) * r['minutes']
                             for h in range(len(P['pct'][k]))]


# ---- clock times ----------------------------------------------------------------------

def gaps(lst):
    n = len(lst)
    k = -1
    while k < n:
        yield (0 if k == -1 else lst[k]), (1439 if k >= n - 1 else lst[k + 1])
        k += 2


def set_times(w):
    E = w['E']
    n = len(w['free'])
    mf, mw, ma = [0.0] * n, [0.0] * n, [1.0] * n
    for i in range(n):
        lst = w['free'][i]
        for j in range(0, len(lst), 2):
            mf[i] += lst[j + 1] - lst[j]
    for i in range(n):
        for c in w['courses']:
            pd = c['plan']['pday'] if c['plan'] else []
            if len(pd) >= 1:
                if len(pd) != len(c['content']):
                    w['messages'].append('wrong length ' + c['name'])
                for a in range(len(pd)):
                    for b in range(len(pd[a])):
                        if eq(pd[a][b], E + i):
                            mw[i] += c['plan']['ptime'][a][b]
        if ne(mw[i], 0):
            ma[i] = min(1, div(mf[i], mw[i]))
    w['minutes_free'], w['minutes_school_work'], w['minutes_accelerate'] = mf, mw, ma
    cursor = [0.0] * int(w['L'] - E + 1)
    for ci in w['panel']:
        c = w['courses'][ci]
        P = c['plan']
        P['start'] = [[] for _ in c['content']]
        P['end'] = [[] for _ in c['content']]
        pd = P['pday']
        if not pd:
            continue
        if len(pd) != len(c['content']):
            w['messages'].append('wrong length 2 ' + c['name'])
        for a in range(len(pd)):
            if a >= len(c['content']):
                continue  # DECIDED: rows the table lacks are not created
            P['start'][a] = [0.0] * len(pd[a])
            P['end'][a] = [0.0] * len(pd[a])
            for b in range(len(pd[a])):
                d = inside(w, pd[a][b], min(len(cursor), n))
                if d is None:
                    continue
                start = cursor[d]
                end = start + P['ptime'][a][b] * ma[d]
                lst = c['free'][d] if d < len(c['free']) else []
                for g0, g1 in gaps(lst):
                    if le(g0, start) and le(start, g1):
                        end += g1 - start
                        start = g1
                for g0, g1 in gaps(lst):
                    if lt(start, g1) and gt(end, g0):
                        end += g1 - g0
                P['start'][a][b] = floor(start)
                P['end'][a][b] = floor(end)
                if b == len(pd[a]) - 1:
                    c['content'][a]['start12'] = P['start'][a][b]
                    c['content'][a]['end13'] = P['end'][a][b]
                cursor[d] = floor(end)


# ---- the run ------------------------------------------------------------------------

def replan(w):
    """Free time, then (first argument false, second true) the minutes left
    again and every course of the panel planned, caught up and timed."""
    free_time(w)
    w['time_left_first'] = list(w.get('time_left', []))
    if eq(w['E'], -1):
        return
    time_left_in_schedule(w)
    w['catch_up'] = []
    w['error'] = False
    for ci in w['panel']:
        c = w['courses'][ci]
        if c['type'] == 'automatic':
            plan_automatic(w, c)
        else:
            plan_manual(w, c)
        for j in range(len(c['content'])):
            if j < len(c['plan']['dates']):
                c['content'][j]['planned'] = c['plan']['dates'][j]
            elif not c['plan']['dates']:
                w['error'] = True
        get_back_on_track(w, c, ci)
    set_times(w)


def hx(x): return float.hex(float(x))
def hl(xs): return ' '.join(hx(x) for x in xs)


def report(w):
    out = ['range ' + hx(w['E']) + ' ' + hx(w['L'])]
    if eq(w['E'], -1):
        return out
    for o in w['chores_expanded']:
        out.append('chore ' + hx(o[0]) + ' ' + ' '.join(str(k) for k in o[1]) + ' @ ' + hx(o[2]))
    for ci, c in enumerate(w['courses']):
        for d, lst in enumerate(c['free']):
            out.append('free %d %d %s' % (ci, d, hl(lst)))
        out.append('skew %d %s' % (ci, hl(c['skew'])))
    for d, lst in enumerate(w['free']):
        out.append('school %d %s' % (d, hl(lst)))
    out.append('left0 ' + hl(w['time_left_first']))
    out.append('left ' + hl(w['time_left']))
    out.append('error %d' % w['error'])
    for ci, c in enumerate(w['courses']):
        P = c.get('plan')
        if not P:
            continue
        out.append('dates %d %s' % (ci, hl(P['dates'])))
        out.append('was_due %d %s' % (ci, hl(P['was_due'])))
        for name in ('pct', 'pday', 'ptime', 'start', 'end'):
            for a, xs in enumerate(P.get(name, [])):
                out.append('%s %d %d %s' % (name, ci, a, hl(xs)))
        for j, r in enumerate(c['content']):
            out.append('row %d %d %s %s %s' % (ci, j, hx(r['planned']), hx(r['start12']), hx(r['end13'])))
        out.append('end %d %s' % (ci, hx(c['end'])))
    out.append('catch ' + ' '.join('%d:%d' % (e[0], e[1]) for e in w['catch_up']))
    out.append('mfree ' + hl(w['minutes_free']))
    out.append('mwork ' + hl(w['minutes_school_work']))
    out.append('maccel ' + hl(w['minutes_accelerate']))
    for m in w['messages']:
        out.append('message ' + m)
    return out


def main():
    years = json.load(sys.stdin)
    for w in years:
        w.setdefault('messages', [])
        w['catch_up'] = []
        w['error'] = False
        w['time_left'] = []
        for c in w['courses']:
            c['plan'] = None
        replan(w)
        print('\n'.join(report(w)))
        print('=====')


if __name__ == '__main__':
    main()
