// The subject taxonomy, its keywords, and the recommendations computed from a book's title and the
// start of its cached text.

const list = (text) => Object.freeze(text.split(', '));

export const SUBJECT_TAXONOMY = Object.freeze([
  { discipline: 'Humanities', subjects: list('Philosophy 101, Ethics & Morality, Logic & Reasoning, History of Ideas, Ancient History, Modern History, Political History, Cultural History, Literature & Fiction, Poetry & Verse, Linguistics, Rhetoric & Writing, Art History, Film & Media, Religious Studies, Classics') },
  { discipline: 'Social Sciences', subjects: list('Economics 101, Macroeconomics, Microeconomics, Behavioural Economics, Political Science, International Relations, Sociology, Psychology 101, Cognitive Psychology, Social Psychology, Anthropology, Geography, Law & Justice, Criminology, Demography, Urban Studies') },
  { discipline: 'Sciences', subjects: list('Biology 101, Evolutionary Biology, Neuroscience, Physics 101, Mathematics, Statistics & Data, Chemistry, Ecology, Cosmology, Climate Science, Genetics, Medicine & Health') },
  { discipline: 'Technology', subjects: list('Computer Science, Artificial Intelligence, Machine Learning, Data Science, Software Engineering, Cybersecurity, Robotics, Information Theory, Networks & Systems, Digital Society') },
  { discipline: 'Business', subjects: list('Management, Leadership, Entrepreneurship, Strategy, Marketing, Finance, Accounting, Organisational Behaviour, Innovation, Operations, Supply Chain, Business Ethics') },
  { discipline: 'Personal', subjects: list('Self Development, Productivity, Mental Health, Relationships, Parenting, Nutrition, Exercise & Sport, Career & Work, Mindfulness, Communication, Decision Making, Habits') },
].map(Object.freeze));

// Lower-case keywords of 52 subjects; the others are never recommended. The thinkers' surnames
// (four for Philosophy 101, two for Ancient History, one each for Behavioural Economics, Social
// Psychology, Evolutionary Biology and Strategy) were chosen once and stay as they are: changing
// them would change every library's recommendations.
export const SUBJECT_KEYWORDS = Object.freeze({
  'Philosophy 101': list('philosophy, philosopher, metaphysics, epistemology, consciousness, being, existence, truth, plato, aristotle, kant, nietzsche'),
  'Ethics & Morality': list('ethics, moral, virtue, good, evil, justice, right, wrong, duty, utilitarianism, consequentialism'),
  'Logic & Reasoning': list('logic, argument, reasoning, fallacy, premise, inference, proof, deduction, syllogism'),
  'History of Ideas': list('ideas, intellectual, thought, movement, enlightenment, renaissance, revolution, paradigm'),
  'Ancient History': list('ancient, roman, greek, egypt, mesopotamia, empire, civilization, century, bc, ad, herodotus, thucydides'),
  'Modern History': list('war, world war, twentieth, nineteenth, revolution, independence, colonialism, fascism, communism'),
  'Political History': list('politics, political, government, democracy, election, parliament, president, state, nation'),
  'Cultural History': list('culture, society, tradition, customs, religion, art, literature, music, identity'),
  'Literature & Fiction': list('novel, story, fiction, character, narrative, plot, author, literature, literary'),
  'Poetry & Verse': list('poem, poetry, verse, sonnet, metaphor, imagery, lyric, rhyme'),
  Linguistics: list('language, grammar, syntax, semantics, linguistics, word, speech, communication'),
  'Rhetoric & Writing': list('writing, rhetoric, argument, persuasion, style, prose, essay, composition'),
  'Economics 101': list('economics, economy, market, trade, supply, demand, price, gdp, growth, recession'),
  Macroeconomics: list('inflation, monetary, fiscal, gdp, unemployment, central bank, interest rate, aggregate'),
  Microeconomics: list('microeconomics, consumer, producer, equilibrium, elasticity, marginal, firm, competition'),
  'Behavioural Economics': list('behavioural, cognitive bias, nudge, heuristic, irrational, prospect theory, loss aversion, kahneman'),
  'Political Science': list('politics, power, state, government, democracy, authoritarian, policy, constitution, sovereignty'),
  'International Relations': list('international, diplomacy, foreign, geopolitics, treaty, nato, war, conflict, global'),
  Sociology: list('society, social, group, class, inequality, institution, norms, culture, structure'),
  'Psychology 101': list('psychology, mind, behaviour, mental, emotion, personality, development, cognitive'),
  'Cognitive Psychology': list('cognition, memory, attention, perception, learning, schema, thinking, brain'),
  'Social Psychology': list('social, influence, conformity, attitude, prejudice, group, identity, milgram'),
  Anthropology: list('culture, society, ritual, kinship, ethnography, tribe, human, evolution, fieldwork'),
  'Law & Justice': list('law, legal, court, justice, crime, rights, constitution, judge, legislation, regulation'),
  'Biology 101': list('biology, cell, organism, evolution, genetics, species, ecosystem, dna, life'),
  'Evolutionary Biology': list('evolution, natural selection, species, adaptation, fitness, mutation, gene, darwin'),
  Neuroscience: list('brain, neuron, synapse, cortex, consciousness, cognition, neural, dopamine, memory'),
  'Physics 101': list('physics, force, energy, quantum, relativity, particle, wave, matter, space, time'),
  Mathematics: list('mathematics, equation, theorem, proof, algebra, calculus, geometry, number, function'),
  'Statistics & Data': list('statistics, data, probability, regression, distribution, sample, variance, correlation'),
  Ecology: list('ecology, ecosystem, species, habitat, biodiversity, climate, environment, food web'),
  'Climate Science': list('climate, carbon, emission, global warming, temperature, atmosphere, sustainability'),
  Cosmology: list('universe, cosmos, galaxy, star, planet, dark matter, big bang, spacetime, astronomy'),
  'Medicine & Health': list('health, disease, medicine, treatment, diagnosis, patient, clinical, drug, therapy'),
  'Computer Science': list('computer, algorithm, programming, software, code, data structure, complexity'),
  'Artificial Intelligence': list('artificial intelligence, ai, machine learning, neural network, gpt, language model, automation'),
  'Machine Learning': list('machine learning, model, training, dataset, classification, regression, neural, deep learning'),
  'Data Science': list('data, analysis, dataset, visualization, pandas, sql, pipeline, insight'),
  Cybersecurity: list('security, hacking, encryption, vulnerability, threat, cyber, privacy, attack'),
  'Digital Society': list('digital, internet, platform, social media, algorithm, surveillance, technology, society'),
  Management: list('management, manager, organisation, team, process, strategy, performance, leadership'),
  Leadership: list('leadership, leader, vision, influence, inspire, executive, ceo, culture, change'),
  Entrepreneurship: list('startup, entrepreneur, venture, founder, innovation, business model, pitch, growth'),
  Strategy: list('strategy, competitive, advantage, market, positioning, disruption, planning, porter'),
  Marketing: list('marketing, brand, consumer, advertising, market, customer, campaign, product'),
  Finance: list('finance, investment, return, risk, portfolio, capital, valuation, equity, debt'),
  'Self Development': list('self, improve, habit, goal, mindset, success, motivation, growth, potential'),
  Productivity: list('productivity, focus, time, system, workflow, efficiency, deep work, attention'),
  'Mental Health': list('mental health, anxiety, depression, therapy, wellbeing, stress, resilience, trauma'),
  Mindfulness: list('mindfulness, meditation, present, awareness, breath, zen, attention, calm'),
  'Decision Making': list('decision, choice, risk, uncertainty, rational, bias, judgement, tradeoff'),
  Habits: list('habit, routine, behaviour, cue, reward, loop, system, practice, automaticity'),
});

export const SNIPPET_LENGTH = 40_000;
const TITLE_BONUS = 15;
const MIN_SCORE = 2;
const MAX_RECOMMENDATIONS = 8;
export const MAX_BOOK_SUBJECTS = 5;

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const patterns = new Map();

// A keyword as a whole word or phrase: no letter or digit on either side ("ai" is not in "said").
function wholeWord(keyword) {
  if (!patterns.has(keyword)) patterns.set(keyword, new RegExp(`(?<![\\p{L}\\p{N}])${escapeRegExp(keyword)}(?![\\p{L}\\p{N}])`, 'gu'));
  return patterns.get(keyword);
}

export function countWholeWord(text, keyword) {
  const pattern = wholeWord(keyword);
  pattern.lastIndex = 0;
  let count = 0;
  while (pattern.exec(text)) count += 1;
  return count;
}

// Up to 8 {subject, discipline, score}, best first; equal scores keep the taxonomy's order. A
// keyword in the title counts in the corpus and once more through the title bonus.
export function recommendSubjects(title, snippet) {
  const lowTitle = String(title ?? '').toLowerCase();
  const corpus = `${lowTitle} ${String(snippet ?? '').slice(0, SNIPPET_LENGTH).toLowerCase()}`;
  const found = [];
  for (const { discipline, subjects } of SUBJECT_TAXONOMY) {
    for (const subject of subjects) {
      const keywords = SUBJECT_KEYWORDS[subject];
      if (!keywords) continue;
      let score = 0;
      for (const keyword of keywords) score += countWholeWord(corpus, keyword);
      if (keywords.some((keyword) => countWholeWord(lowTitle, keyword) > 0)) score += TITLE_BONUS;
      if (score > MIN_SCORE) found.push({ subject, discipline, score });
    }
  }
  return found.sort((a, b) => b.score - a.score).slice(0, MAX_RECOMMENDATIONS);
}

export function slotsText(taken) {
  const left = MAX_BOOK_SUBJECTS - taken;
  return `${String(left)} slot${left === 1 ? '' : 's'} remaining \u00b7 Click to add \u00b7 Enter to add custom`;
}

// What the picker's body shows for the typed text: the "Add" offer (two characters or more), and
// sections of chips. have: the book's subjects; master: the user's list.
export function pickerSections(typed, { recommended = [], master = [], have = [] }) {
  const q = String(typed ?? '').trim().toLowerCase();
  const lacks = (name) => !have.includes(name);
  const highlighted = new Set(recommended.map((entry) => entry.subject));
  const sections = [];
  if (!q) {
    const wanted = recommended.map((entry) => entry.subject).filter(lacks);
    if (recommended.length) sections.push({ heading: '\u2726 Recommended for this book', chips: wanted.map((name) => ({ name, highlighted: true })) });
    sections.push({ heading: 'Your subjects', chips: master.filter(lacks).slice(0, 12).map((name) => ({ name, highlighted: false })) });
  }
  for (const { discipline, subjects } of SUBJECT_TAXONOMY) {
    const inDiscipline = discipline.toLowerCase().includes(q);
    const names = subjects.filter((name) => lacks(name) && (inDiscipline || name.toLowerCase().includes(q)));
    if (names.length) sections.push({ heading: discipline, chips: names.map((name) => ({ name, highlighted: highlighted.has(name) })) });
  }
  return { addCustom: q.length > 1 ? String(typed).trim() : null, sections };
}
